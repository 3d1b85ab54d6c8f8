// Projects and the configuration in the running program: saving and opening
// projects of two 2D videos and of a 3D video (from the menu, the command
// line and a drop), the configuration read at start-up and written at quit,
// and the configuration window's lists, OK and Cancel.
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/config_window.h"
#include "app/main_state.h"
#include "app/mainwindow.h"
#include "app/menus.h"
#include "app/project_commands.h"
#include "gui_fixture.h"
#include "platform/paths.h"
#include "processing/filter_list.h"
#include "stereo/catalogue.h"
#include "video/vidtools.h"
#include "video/vplayer.h"
#include "workflows/config.h"
#include "workflows/wclips.h"

namespace vist {
namespace {

using test::Gui;
using test::Px;

// The eye clips carry their frame number in blue (4n).
int FrameOf(const Image& img) { return (Px(img, 10, 10, 2) + 1) / 4; }
double SliderValue(const char* name) { return gtk_range_get_value(GTK_RANGE(Widget(name))); }
void MoveSlider(const char* name, double value) { gtk_range_set_value(GTK_RANGE(Widget(name)), value); }
bool Locked() { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Widget("chkLockLR"))); }
void SetLock(bool on) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Widget("chkLockLR")), on); }

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class Projects : public Gui {
 protected:
  void SetUp() override {
    Gui::SetUp();
    dir = test::TempDir();
  }
  void TearDown() override {
    ResetPanes();
    SetLock(false);
    Filters().Clear();
    Gui::TearDown();
  }
  void OpenPair() {
    Answer(test::EyeClip("eye_left30.avi", 30, "25", false, false));
    Click("tlbOpenVid1");
    Answer(test::EyeClip("eye_right30.avi", 30, "25", true, false));
    Click("tlbOpenVid2");
    ASSERT_TRUE(Video().IsVideoOpen(VIDEO_LEFT) && Video().IsVideoOpen(VIDEO_RIGHT));
  }
  // Everything a project brings back, dropped.
  void Forget() {
    ResetPanes();
    SetLock(false);
    Filters().Clear();
    Main().sliderOffset = 0;
    Main().outputFolder = "/elsewhere/";
  }

  std::string dir;
};

TEST_F(Projects, TwoVideosWithOffsetLockAndFiltersComeBack) {
  OpenPair();
  AddFilterEntry(Filters(), "Mirror", 2, Pool().Take());
  MoveSlider("sclTimeRight", 12);
  SetLock(true);
  ASSERT_EQ(Main().sliderOffset, 12);

  Answer(dir + "/my.takes/clip");  // a dot in the folder, none in the name
  std::filesystem::create_directories(dir + "/my.takes");
  RunCommand("Save Project", "Save Project");
  ASSERT_EQ(host.messages, std::vector<std::string>{"File saved successfully."});
  host.messages.clear();
  const std::string path = dir + "/my.takes/clip.prj";
  const std::vector<std::string> lines = Lines(path);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], test::EyeClip("eye_left30.avi", 30, "25", false, false));
  EXPECT_EQ(lines[1], test::EyeClip("eye_right30.avi", 30, "25", true, false));
  EXPECT_EQ(lines[2], "-1");
  EXPECT_EQ(lines[3], dir + "/my.takes/");  // the save dialog's folder
  EXPECT_EQ(lines[4], path + ".flt");
  EXPECT_EQ(lines[5], "12");
  EXPECT_EQ(lines[6], "1");
  EXPECT_TRUE(std::filesystem::exists(path + ".flt"));

  Forget();
  test::LogCapture log;
  Answer(path);
  RunCommand("Open Project", "Open Project");
  EXPECT_TRUE(host.messages.empty()) << host.messages[0];
  EXPECT_TRUE(log.Contains("Slider offset: 12, lock: 1\n")) << log.text;
  ASSERT_TRUE(Video().IsVideoOpen(VIDEO_LEFT) && Video().IsVideoOpen(VIDEO_RIGHT));
  EXPECT_TRUE(Locked());
  EXPECT_EQ(Main().sliderOffset, 12);
  EXPECT_EQ(Main().outputFolder, dir + "/my.takes/");
  ASSERT_EQ(Filters().Size(), 1);
  EXPECT_EQ(Filters().Entries()[0].id, 2);
  // The right pane shows the frame its slider names, 12 ahead, mirrored.
  EXPECT_EQ(Main().rightPosition, 12);
  EXPECT_EQ(SliderValue("sclTimeRight"), 12);
  EXPECT_EQ(FrameOf(Main().right), 12);
  EXPECT_EQ(FrameOf(Main().left), 0);
  EXPECT_EQ(Px(Main().left, 0, 10, 0), 2 * 63);
  // Locked, the right one follows the left by the same number of frames.
  MoveSlider("sclTimeLeft", 3);
  EXPECT_EQ(FrameOf(Main().left), 3);
  EXPECT_EQ(FrameOf(Main().right), 15);
}

TEST_F(Projects, A3DVideoProjectOpensFromTheCommandLineAndFromADrop) {
  const std::string clip = test::SideBySideClip(false);
  int format = kCrossEyed;
  ASSERT_TRUE(OpenVideoWithPreview(format, clip, false));
  Answer(dir + "/sbs.avi");  // the video's extension gives way to .prj
  RunCommand("Save Project", "Save Project");
  const std::string path = dir + "/sbs.prj";
  ASSERT_EQ(Lines(path).size(), 7u);
  EXPECT_EQ(Lines(path)[2], "1");
  EXPECT_EQ(Lines(path)[6], "0");
  // The name the dialog confirmed was sbs.avi: replacing sbs.prj is asked
  // about separately, and "no" keeps it.
  std::ofstream(path, std::ios::app) << "kept\n";
  Answer(dir + "/sbs.avi");
  RunCommand("Save Project", "Save Project");
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0], "The file " + path + " already exists. Do you want to replace it?");
  EXPECT_EQ(Lines(path).size(), 8u);

  // A path ending in PRJ in any case is a project; the number after it is ignored.
  const std::string upper = dir + "/SBS.PRJ";
  std::filesystem::copy_file(path, upper);
  Forget();
  {
    test::LogCapture log;
    StartupOptions o;
    o.enterDataFolder = false;
    o.applyConsole = false;
    o.host = &host;
    ASSERT_TRUE(StartProgram({upper, "5"}, o));
    EXPECT_TRUE(log.Contains("Format 5 requested.\n"));
    EXPECT_TRUE(log.Contains("Format: 1\n"));
  }
  EXPECT_TRUE(Video().IsVideoOpen(VIDEO_3D));
  EXPECT_EQ(Video().GetVideoStereoFormat(), kCrossEyed);
  EXPECT_EQ(Entry("txtLeft"), clip);
  EXPECT_NEAR(Px(Main().right, 10, 10, 0), 2 * 10, 4);  // cross-eyed: the left half is the right eye

  Forget();
  host.messages.clear();
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  EXPECT_TRUE(LoadDND(std::string(uri) + "\r\n", 2));
  g_free(uri);
  EXPECT_TRUE(Video().IsVideoOpen(VIDEO_3D));
  EXPECT_EQ(Entry("txtRight"), clip);
  EXPECT_TRUE(host.messages.empty()) << host.messages[0];
}

TEST_F(Projects, RefusalsAndFilesThatCannotBeRead) {
  // One 2D video is no project.
  Answer(test::EyeClip("eye_left30.avi", 30, "25", false, false));
  Click("tlbOpenVid1");
  const size_t asked = requests.size();
  RunCommand("Save Project", "Save Project");
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].rfind("You must have either a valid 3D video [Use File > Open 3D Video], or two 2D", 0),
            0u);
  EXPECT_EQ(requests.size(), asked);  // no save dialog

  // Not while an adjustment works on the panes.
  host.messages.clear();
  AppSession().adjustment.active = 0;
  EXPECT_FALSE(OpenProject(dir + "/missing.prj"));
  AppSession().adjustment.active = -1;
  EXPECT_EQ(host.messages, std::vector<std::string>{kAdjustmentActive3D});

  host.messages.clear();
  EXPECT_FALSE(OpenProject(dir + "/missing.prj"));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].rfind("Unable to open project file. cannot open " + dir + "/missing.prj", 0), 0u)
      << host.messages[0];

  // A project whose right eye and filter set are gone: the left video still
  // opens, each loss is reported, and a negative offset puts the left pane ahead.
  const std::string left = test::EyeClip("eye_left30.avi", 30, "25", false, false);
  std::ofstream(dir + "/half.prj") << left << "\n" << dir << "/gone.avi\n-1\n/o/\n" << dir << "/gone.flt\n-4\n1\n";
  Forget();
  host.messages.clear();
  EXPECT_TRUE(OpenProject(dir + "/half.prj"));
  EXPECT_EQ(host.messages.size(), 2u);
  EXPECT_TRUE(Video().IsVideoOpen(VIDEO_LEFT));
  EXPECT_EQ(Main().sliderOffset, -4);
  EXPECT_EQ(Main().leftPosition, 4);
  EXPECT_EQ(FrameOf(Main().left), 4);
  EXPECT_EQ(SliderValue("sclTimeLeft"), 4);
}

// --- configuration --------------------------------------------------------------

class Configuration : public Gui {
 protected:
  void SetUp() override {
    Gui::SetUp();
    file = ConfigFilePath(test::TempDir());
  }
  void TearDown() override {
    SetConfigFile("");
    Gui::TearDown();
    SetDefaultFormats();
    AppSession().video.SetDecoderSettings(DecoderSettings{});
  }
  void Start() {
    StartupOptions o;
    o.enterDataFolder = false;
    o.applyConsole = false;
    o.host = &host;
    o.configFile = file;
    ASSERT_TRUE(StartProgram({}, o));
    Settle();
  }
  void WriteBytes(const std::vector<uint8_t>& b) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  static std::vector<std::string> Rows(const char* scrolled) {
    GtkTreeView* view = GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(Widget(scrolled))));
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    std::vector<std::string> out;
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
      gchar* name = nullptr;
      gtk_tree_model_get(model, &it, 0, &name, -1);
      out.push_back(name);
      g_free(name);
    }
    return out;
  }
  static void Select(const char* scrolled, const std::string& name) {
    GtkTreeView* view = GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(Widget(scrolled))));
    std::vector<std::string> rows = Rows(scrolled);
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] != name) continue;
      GtkTreePath* p = gtk_tree_path_new_from_indices(static_cast<int>(i), -1);
      gtk_tree_selection_select_path(gtk_tree_view_get_selection(view), p);
      gtk_tree_path_free(p);
      return;
    }
    ADD_FAILURE() << name << " is not in " << scrolled;
  }
  static int VisiblePassiveItems() {
    int n = 0;
    for (int id = 0; id < kNumStereoFormats; ++id) n += gtk_widget_get_visible(DisplayMenuItem(id)) ? 1 : 0;
    return n;
  }
  static std::vector<std::string> Enabled() {
    std::vector<std::string> names;
    for (int id = 0; id < kNumStereoFormats; ++id)
      if (FormatEnabled(id)) names.push_back(kStereoFormatTable[id].name);
    return names;
  }

  std::string file;
};

// A file that ends after the third setting: the size and those settings
// apply, everything else keeps its default, and the next save is whole.
TEST_F(Configuration, AShortFileAppliesWhatWasReadAndTheNextSaveIsWhole) {
  std::vector<uint8_t> b;
  for (int32_t v : {700, 520, 1, 1024, 768})
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  WriteBytes(b);
  test::LogCapture log;
  Start();
  gint w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(Widget("frmMain")), &w, &h);
  EXPECT_EQ(w, 700);
  EXPECT_EQ(h, 520);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Widget("chkResolution13"))));
  EXPECT_EQ(Entry("txtHRes13"), "1024");
  EXPECT_EQ(Entry("txtVRes13"), "768");
  EXPECT_FALSE(SystemDecoderDisabled());
  EXPECT_EQ(Main().outputFolder, DocumentsFolder());
  EXPECT_EQ(EnabledFormatCount(), 15);
  EXPECT_EQ(VisiblePassiveItems(), 15);
  EXPECT_TRUE(log.Contains("the file ends before the setting 3")) << log.text;

  const Resolution r = PageFlipResolution();
  EXPECT_EQ(r.width, 1024);
  EXPECT_EQ(r.height, 768);
  EXPECT_TRUE(log.Contains("NVres requested. Returned 1024x768.\n"));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Widget("chkResolution13")), FALSE);
  EXPECT_EQ(PageFlipResolution().width, gdk_screen_get_width(gdk_screen_get_default()));

  // Quitting writes every field.
  SetInputFolder("/pictures/in/");
  Quit();
  EXPECT_TRUE(log.Contains("Config setting 5 written: 0\n"));
  ConfigData d;
  ConfigFields got;
  ASSERT_TRUE(ReadConfigFile(file, d, got));
  EXPECT_TRUE(got.complete);
  EXPECT_TRUE(got.problems.empty());
  EXPECT_EQ(d.windowWidth, 700);
  EXPECT_EQ(d.settings, (std::array<int32_t, 6>{0, 1024, 768, 0, 0, 0}));
  EXPECT_EQ(d.inputFolder, "/pictures/in/");
  EXPECT_EQ(d.outputFolder, DocumentsFolder());
  for (int id = 0; id < kNumStereoFormats; ++id)
    EXPECT_EQ(d.formats[id], kStereoFormatTable[id].enabledByDefault ? 1 : 0) << id;
}

TEST_F(Configuration, TheWindowsListsRemoveAllOkAndCancel) {
  ConfigData saved;
  saved.windowWidth = 900;
  saved.windowHeight = 600;
  saved.settings = {0, 1280, 1024, 11, 22, 1};
  saved.inputFolder = "/in/";
  saved.outputFolder = "/out/";
  for (int id = 0; id < kNumStereoFormats; ++id) saved.formats[id] = id == kWOWvx || id <= kAboveBelow;
  ASSERT_TRUE(WriteConfigFile(file, saved));
  Start();
  EXPECT_EQ(Main().outputFolder, "/out/");
  EXPECT_EQ(InputFolder(), "/in/");
  EXPECT_TRUE(SystemDecoderDisabled());
  EXPECT_TRUE(AppSession().video.GetDecoderSettings().systemDecoderDisabled);  // the players were told
  const std::vector<std::string> fromFile = {"Parallel", "Cross Eyed", "Above/Below", "WOWvx"};
  EXPECT_EQ(Enabled(), fromFile);
  EXPECT_EQ(VisiblePassiveItems(), 4);

  test::LogCapture log;
  RunCommand("Configuration", "Configuration");
  EXPECT_TRUE(log.Contains("Creating config dialog."));
  EXPECT_TRUE(gtk_widget_get_visible(Widget("frmConfig13")));
  EXPECT_EQ(Rows("scrAvailable13").size(), 27u);  // every layout but iZ3D
  EXPECT_EQ(Rows("scrToApply13"), fromFile);

  // Add and Remove need a selection.
  Click("cmdAdd13");
  Click("cmdRemove13");
  EXPECT_EQ(host.messages, (std::vector<std::string>{"Please select a format first.", "Please select a format first."}));
  Select("scrAvailable13", "Nine Tile");
  Click("cmdAdd13");
  Select("scrToApply13", "Cross Eyed");
  Click("cmdRemove13");
  EXPECT_EQ(Rows("scrToApply13"), (std::vector<std::string>{"Parallel", "Above/Below", "WOWvx", "Nine Tile"}));

  // Remove All leaves Parallel; Cancel goes back to the file (not to the defaults).
  Click("cmdRemoveAll13");
  EXPECT_EQ(Rows("scrToApply13"), std::vector<std::string>{"Parallel"});
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Widget("chkDisableDShow13")), FALSE);
  EXPECT_FALSE(AppSession().video.GetDecoderSettings().systemDecoderDisabled);
  gtk_entry_set_text(GTK_ENTRY(Widget("txtHRes13")), "640");
  Click("cmdCancel13");
  EXPECT_FALSE(gtk_widget_get_visible(Widget("frmConfig13")));
  EXPECT_EQ(Enabled(), fromFile);
  EXPECT_EQ(Rows("scrToApply13"), fromFile);
  EXPECT_EQ(VisiblePassiveItems(), 4);
  EXPECT_TRUE(SystemDecoderDisabled());
  EXPECT_TRUE(AppSession().video.GetDecoderSettings().systemDecoderDisabled);
  EXPECT_EQ(Entry("txtHRes13"), "1280");
  EXPECT_EQ(GetSetting(kSettingReserved3), 11);

  // Remove All and OK: one Passive item, and the file holds it at once.
  RunCommand("Configuration", "Configuration");
  Click("cmdRemoveAll13");
  Click("cmdOK13");
  EXPECT_FALSE(gtk_widget_get_visible(Widget("frmConfig13")));
  EXPECT_EQ(VisiblePassiveItems(), 1);
  EXPECT_TRUE(gtk_widget_get_visible(DisplayMenuItem(kParallel)));
  ConfigData d;
  ConfigFields got;
  ASSERT_TRUE(ReadConfigFile(file, d, got));
  for (int id = 0; id < kNumStereoFormats; ++id) EXPECT_EQ(d.formats[id], id == kParallel ? 1 : 0) << id;
  EXPECT_EQ(d.settings, saved.settings);  // the reserved values written back unchanged

  // The catalogue's defaults come back with its button.
  RunCommand("Configuration", "Configuration");
  Click("cmdAddAll13");
  EXPECT_EQ(Rows("scrToApply13").size(), 15u);
  Click("cmdOK13");
}

// A typed resolution that is no whole number is refused at OK, with the
// reason, and the window stays: it used to be saved as 0, and the page-flip
// displays then quietly took the screen's size.
TEST_F(Configuration, AResolutionThatIsNoWholeNumberIsRefused) {
  ConfigData saved;
  saved.settings = {1, 1280, 1024, 0, 0, 0};
  ASSERT_TRUE(WriteConfigFile(file, saved));
  Start();
  RunCommand("Configuration", "Configuration");
  ASSERT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Widget("chkResolution13"))));
  gtk_entry_set_text(GTK_ENTRY(Widget("txtHRes13")), "1600px");
  host.messages.clear();
  Click("cmdOK13");
  EXPECT_TRUE(gtk_widget_get_visible(Widget("frmConfig13")));
  EXPECT_EQ(host.messages,
            std::vector<std::string>{"The horizontal resolution must be a whole number: \"1600px\" is not a number."});
  ConfigData d;
  ConfigFields got;
  ASSERT_TRUE(ReadConfigFile(file, d, got));
  EXPECT_EQ(d.settings[kSettingHorizontalRes], 1280);  // nothing saved
  gtk_entry_set_text(GTK_ENTRY(Widget("txtHRes13")), " 1600 ");
  Click("cmdOK13");
  EXPECT_FALSE(gtk_widget_get_visible(Widget("frmConfig13")));
  ASSERT_TRUE(ReadConfigFile(file, d, got));
  EXPECT_EQ(d.settings[kSettingHorizontalRes], 1600);
}

TEST_F(Configuration, MissingUnwritableAndDamagedFiles) {
  // No file: the defaults; Cancel in the window then goes back to them.
  Start();
  EXPECT_EQ(EnabledFormatCount(), 15);
  EXPECT_EQ(Main().outputFolder, DocumentsFolder());
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Widget("chkResolution13"))));
  ShowConfigWindow();
  Click("cmdRemoveAll13");
  Click("cmdCancel13");
  EXPECT_EQ(EnabledFormatCount(), 15);

  // A file that offers no layout at all still leaves Parallel.
  ConfigData none;
  none.windowWidth = 800;
  none.windowHeight = 600;
  ASSERT_TRUE(WriteConfigFile(file, none));
  Start();
  EXPECT_EQ(Enabled(), std::vector<std::string>{"Parallel"});

  // A folder that cannot take the file: quitting says so and still quits.
  SetConfigFile(test::TempDir() + "/no/such/folder/config.dat");
  host.messages.clear();
  test::LogCapture log;
  Quit();
  EXPECT_TRUE(log.Contains("Going down.\n"));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].rfind("Unable to save configuration. ", 0), 0u) << host.messages[0];
}

}  // namespace
}  // namespace vist
