// The batch windows (combine, convert, slideshow) and the wizard under Xvfb,
// reached through their menu entries and driven through their widgets.
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>

#include "app/batch_windows.h"
#include "app/catalogue_combo.h"
#include "app/main_state.h"
#include "app/mainwindow.h"
#include "app/menus.h"
#include "app/wizard_window.h"
#include "batch/batch_jobs.h"
#include "batch/slideshow.h"
#include "gui_fixture.h"
#include "image/fileformats.h"
#include "image/imagefile.h"
#include "stereo/catalogue.h"
#include "stereo/stereo.h"

namespace vist {
namespace {

namespace fs = std::filesystem;
using test::Gui;

bool Visible(const char* name) { return gtk_widget_get_visible(Widget(name)); }
// Activates the entry directly, without opening the menu that holds it.
void Menu(const char* label) { gtk_menu_item_activate(GTK_MENU_ITEM(MenuItem(label))); }
std::string Label(const char* name) { return gtk_label_get_text(GTK_LABEL(Widget(name))); }
void SetEntry(const char* name, const std::string& text) { gtk_entry_set_text(GTK_ENTRY(Widget(name)), text.c_str()); }
void SetActive(const char* combo, int row) { gtk_combo_box_set_active(GTK_COMBO_BOX(Widget(combo)), row); }

// Fixture shared by the batch tests and, through a derived class, by the wizard tests. Files are
// created in a directory of its own and file choosers are answered from a queue.
class BatchWindows : public Gui {
 protected:
  void TearDown() override {
    // The panes are reset while the windows still exist, so pictures changed by one test do not
    // reach the next.
    ResetPanes();
    Gui::TearDown();
  }
  // The next image chooser answers with these files.
  void Choose(const std::vector<std::string>& paths) {
    FileDialogRequest a;
    a.paths = paths;
    // Answers are queued before the button that opens the chooser is clicked. A chooser that finds
    // no answer counts as cancelled.
    answers.push_back(a);
  }
  std::string Picture(const std::string& name, uint32_t seed, int w = 24, int h = 16) {
    return SavePng(test::MakeTexture(w, h, seed), dir + "/" + name);
  }
  std::string dir = test::TempDir();
};

TEST_F(BatchWindows, CombineFromTheMenuPairsTheTwoListsAndReportsAFailedSave) {
  Menu("Combine");
  ASSERT_TRUE(Visible("frmBatchCombine8"));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(Label("lblFormat8"), "Select 3D Format");
  std::vector<std::string> left, right;
  for (int i = 0; i < 5; ++i) left.push_back(Picture("a" + std::to_string(i) + ".png", i));
  for (int i = 0; i < 3; ++i) right.push_back(Picture("b" + std::to_string(i) + ".png", 10 + i));
  Choose(left);
  Click("cmdAddLeft8");
  Choose(right);
  Click("cmdAddRight8");
  EXPECT_EQ(BatchCombineList(false), left);
  EXPECT_EQ(BatchCombineList(true), right);
  Click("cmdRemoveLeft8");  // nothing selected
  EXPECT_EQ(host.messages, (std::vector<std::string>{"Please select an image first."}));
  host.messages.clear();
  SetEntry("txtPrefix8", "3d_");
  SetActive("cmbExt8", kFormatBmp);
  SetActive("cmbFormat8", ComboPosOfID(0));
  // A directory that already has the name of the second output makes saving that file fail, while
  // its neighbours can be written.
  fs::create_directories(dir + "/3d_a1.bmp");  // this output cannot be saved
  Click("cmdCombine8");
  // The total follows the longer list, 5, but just the three complete pairs are processed, so the
  // steps end at 3.
  EXPECT_EQ(host.progressTotal, 5);
  EXPECT_EQ(host.steps, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(fs::is_regular_file(dir + "/3d_a0.bmp"));
  // The failed second pair does not stop the third. The fourth left picture has no partner and
  // yields no file.
  EXPECT_TRUE(fs::is_regular_file(dir + "/3d_a2.bmp"));
  EXPECT_FALSE(fs::exists(dir + "/3d_a3.bmp"));
  EXPECT_EQ(host.messages, (std::vector<std::string>{"Unable to save combined file: " + dir + "/3d_a1.bmp"}));
  Image out;
  ASSERT_TRUE(LoadImage(dir + "/3d_a0.bmp", out).ok());
  // This format puts the two pictures of 24 columns side by side, giving 48.
  EXPECT_EQ(out.Width(), 48);
  Click("cmdCancel8");
  EXPECT_FALSE(Visible("frmBatchCombine8"));
}

TEST_F(BatchWindows, ConvertToPicturesAndToAVideo) {
  Menu("Convert");
  ASSERT_TRUE(Visible("frmBatchConvert10"));
  EXPECT_EQ(Label("lblInputFormat10"), "Input: Select 3D Format");
  EXPECT_EQ(Label("lblVideoFilename10"), "Not Selected");
  EXPECT_FALSE(Visible("expander5"));
  // The middle file is never created. The list accepts the path all the same, and the failure
  // appears when the conversion tries to open it.
  const std::vector<std::string> files = {Picture("p0.png", 1, 32, 16), dir + "/gone.png", Picture("p2.png", 2, 32, 16)};
  Choose(files);
  Click("cmdAdd10");
  EXPECT_EQ(BatchConvertList(), files);
  SetEntry("txtPrefix10", "new_");
  SetActive("cmbExt10", kFormatPng);
  SetActive("cmbOutputFormat10", ComboPosOfID(1));
  Click("cmdConvert10");
  EXPECT_EQ(host.messages, (std::vector<std::string>{"Unable to open file.", "Batch processing complete."}));
  // The unreadable file costs one message and no output; the files on both sides of it are still
  // converted.
  EXPECT_EQ(LastBatchConvert().written, (std::vector<std::string>{dir + "/new_p0.png", dir + "/new_p2.png"}));

  // To a video: first without a name, then with one of the save dialog's
  // lossless entry and a frame rate that is not a number (refused, nothing
  // written: it used to make a 30 frames per second video), then with a
  // decimal comma.
  host.messages.clear();
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Widget("chkToVideo10")), TRUE);
  Click("cmdConvert10");
  EXPECT_EQ(host.messages, (std::vector<std::string>{"Please select a video filename."}));
  Answer(dir + "/out.avi", 3);
  Click("cmdVideoFilename10");
  EXPECT_EQ(Label("lblVideoFilename10"), dir + "/out.avi");
  SetEntry("txtFPS10", "fast");
  // The old message is cleared so that the refusal of the frame rate is compared alone.
  host.messages.clear();
  Click("cmdConvert10");
  EXPECT_EQ(host.messages, (std::vector<std::string>{"The frame rate must be a number (such as 12.5 or 12,5): "
                                                     "\"fast\" is not a number."}));
  EXPECT_FALSE(std::filesystem::exists(dir + "/out.avi"));
  SetEntry("txtFPS10", "12,5");
  Click("cmdConvert10");
  // Two frames, not three, because the missing picture is passed over here too.
  EXPECT_EQ(LastBatchConvert().frames, 2);
  std::string out;
  ASSERT_EQ(test::RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,r_frame_rate "
                             "-of csv=p=0 " + dir + "/out.avi", &out), 0) << out;
  // The rate is read back as a fraction: 12.5 frames per second is 25/2. Cutting at the newline
  // keeps the first line of the output.
  EXPECT_EQ(out.substr(0, out.find('\n')), "huffyuv,25/2");
}

TEST_F(BatchWindows, SlideshowAddSaveLoadAndView) {
  Menu("Slideshow");
  ASSERT_TRUE(Visible("frmSlideshow12"));
  const std::vector<std::string> files = {Picture("s0.png", 1, 40, 20), Picture("s1.png", 2, 40, 20)};
  // The format chooser asks the layout of the first file: "Cross Eyed".
  SetModalHook([](GtkWidget* w) {
    // The hook stands in for the loop of a modal window, which would otherwise wait for a user. It
    // must show the window, choose the format and press the button itself before it returns.
    gtk_widget_show(w);
    Settle();
    gtk_combo_box_set_active(GTK_COMBO_BOX(Widget("cmbFormat")), ComboPosOfID(1));
    Click("cmdPApply");
  });
  Choose(files);
  Click("cmdAdd12");
  std::vector<SlideRow> rows = SlideshowList();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].path, files[1]);
  // The question is asked for the first file, and its answer holds for the second one as well.
  EXPECT_EQ(rows[1].formatName, "Cross Eyed");
  EXPECT_EQ(rows[1].format, 1);

  Answer(dir + "/show.ss");
  Click("cmdSave12");
  EXPECT_EQ(host.messages.back(), "File saved successfully.");
  // The rows were fetched before the list is cleared, so the file can be compared with what was
  // really saved.
  EXPECT_EQ(fs::file_size(dir + "/show.ss"), SlideshowBytes(rows).size());
  Click("cmdClear12");
  EXPECT_TRUE(SlideshowList().empty());
  Answer(dir + "/show.ss");
  Click("cmdLoad12");
  EXPECT_EQ(host.messages.back(), "File loaded successfully.");
  ASSERT_EQ(SlideshowList().size(), 2u);
  // Load then cancel: the list is emptied all the same.
  Click("cmdLoad12");
  // No answer is left in the queue, so this second load counts as cancelled.
  EXPECT_TRUE(SlideshowList().empty());
  Answer(dir + "/show.ss");
  Click("cmdLoad12");

  // View on the first entry of the combo ("Parallel", a full-screen
  // window): Escape on the first picture ends the run and closes it.
  display.Inject({DisplayInput::Key, 27, true}, 0);
  Click("cmdView12");
  // The injected Escape is already waiting when the first picture is shown, so row 0 is the only
  // one displayed.
  EXPECT_EQ(LastSlideshow().rows, (std::vector<int>{0}));
  EXPECT_EQ(LastSlideshow().lastEvent, kEventEscape);
  // Just the start of the recorded call is compared; the method number shows which kind of window
  // was opened.
  EXPECT_EQ(display.calls.front().rfind("open method=1", 0), 0u) << display.calls.front();
  EXPECT_EQ(display.calls.back().rfind("close", 0), 0u) << display.calls.back();
}

// Has the same fixture under another name, so the wizard tests form a suite of their own.
class Wizard : public BatchWindows {};

TEST_F(Wizard, ShowsItsPicturesAndConvertsTheSplashWithUndo) {
  ShowWizard();
  ASSERT_TRUE(Visible("frmWizard15"));
  for (const char* img : {"imgHeader15", "imgDMap15", "imgLand15", "imgPort15", "imgGeneric15", "imgGlasses15"})
    EXPECT_NE(Shown(img), nullptr) << img;
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Widget("chkShow15"))));
  // Keeps copies of both panes, because the buttons below overwrite them and Undo is judged
  // against the originals.
  Image splashLeft, splashRight;
  splashLeft.CopyFrom(Main().left);
  splashRight.CopyFrom(Main().right);
  // Each depth-cue button takes a new parameter slot; the panes become a
  // rendered pair of the left picture; Undo gives the splash back.
  struct Step {
    const char* button;
    // The number of pool slots the button uses up. The generic one takes none, so its parameters
    // are not looked at below.
    int slotsTaken;
  } steps[] = {{"cmdLandscape15", 1}, {"cmdPortrait15", 1}, {"cmdGeneric15", 0}, {"cmdConvert15", 1}};
  for (const Step& s : steps) {
    // The cursor is read before the click because it points at the slot the button is about to
    // take.
    const int cursor = Pool().Cursor();
    Click(s.button);
    // The pool is a ring: the cursor returns to 0 after the last slot, hence the modulo.
    EXPECT_EQ(Pool().Cursor(), (cursor + s.slotsTaken) % ParamPool::kSlots) << s.button;
    if (s.slotsTaken) {
      EXPECT_FLOAT_EQ(Pool().At(cursor)[0], 0.2f) << s.button;
      EXPECT_FLOAT_EQ(Pool().At(cursor)[1], 255.0f) << s.button;
    }
    EXPECT_FALSE(test::SameBytes(Main().right, splashRight)) << s.button;
    // Restoring inside the loop makes each button start from the splash instead of from the
    // previous button's result.
    RestoreUndo();
    EXPECT_TRUE(test::SameBytes(Main().left, splashLeft)) << s.button;
    EXPECT_TRUE(test::SameBytes(Main().right, splashRight)) << s.button;
  }
  EXPECT_TRUE(host.messages.empty());
  Click("cmdClose15");
  EXPECT_FALSE(Visible("frmWizard15"));
}

TEST_F(Wizard, AlignmentRefusesPanesOfDifferentDepthAndVideoWaitsForAVideo) {
  // The extra channel makes the pixels of the two panes differ in size, which the alignment cannot
  // compare.
  Main().right.AddAlpha();
  Image left, right;
  left.CopyFrom(Main().left);
  right.CopyFrom(Main().right);
  Click("cmdAlign15");
  Click("cmdRotate15");
  ASSERT_EQ(host.messages.size(), 2u);
  // The same refusal has to come from both buttons, whatever its wording.
  EXPECT_EQ(host.messages[0], host.messages[1]);
  EXPECT_TRUE(test::SameBytes(Main().left, left));
  EXPECT_TRUE(test::SameBytes(Main().right, right));
  host.messages.clear();
  Click("cmdSaveVid15");
  EXPECT_EQ(host.messages, (std::vector<std::string>{
                               "You must have a 2D video open in the left pane to use this function. Use the 'Open 2D "
                               "Video' button."}));
  // The refusal comes before the video window is opened.
  EXPECT_FALSE(Visible("frmVideoToStereo6"));
}

}  // namespace
}  // namespace vist
