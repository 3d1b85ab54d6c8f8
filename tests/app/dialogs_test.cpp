/*
 * Drives the application's file, progress, image-save, help and about dialogs through GTK widgets
 * and checks what they return, log and show. A scripted person stands in for the real one: queued
 * file answers are used up by the file dialogs, whose requests are recorded, and an empty queue
 * counts as a cancel. Questions are answered from host.answers, and modal windows are operated by
 * a hook that clicks inside them. The progress clock and the help launcher are replaced by lambdas
 * that refer to test locals, so both are reset before their tests return. The last test takes the
 * file dialog hook out and works the real GTK chooser.
 */
#include "app/dialogs.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>

#include "gui_fixture.h"
#include "app/main_state.h"

namespace vist {
namespace {

using test::Gui;
using test::LogCapture;

// The tighter side sets the scale, and each side is rounded down on its own afterwards. In the 398
// x 400 case the height comes from the unrounded width: 398 * 333 / 1000 = 132.5 gives 132,
// whereas the rounded 396 would give 131.9 and so only 130. An area without width yields 0 x 0.
TEST(FitSize, KeepsAspectWithWidthMultipleOfFourAndEvenHeight) {
  struct Case {
    int aw, ah, w, h, ew, eh;
  } cases[] = {
      {400, 400, 1000, 500, 400, 200},  // a 404 x 404 widget less 4 each way
      {400, 400, 500, 1000, 200, 400},
      {403, 301, 1000, 1000, 300, 300},  // 301 high: width 301 -> 300, height 301 -> 300
      {398, 400, 1000, 333, 396, 132},   // 132.5 -> 132; 398 -> 396
      {0, 100, 10, 10, 0, 0},
  };
  for (const Case& c : cases) {
    int w, h;
    FitSize(c.aw, c.ah, c.w, c.h, w, h);
    EXPECT_EQ(w, c.ew) << c.aw << "x" << c.ah << " " << c.w << "x" << c.h;
    EXPECT_EQ(h, c.eh) << c.aw << "x" << c.ah << " " << c.w << "x" << c.h;
  }
}

// Adds nothing to the fixture but a suite name; the scripted host, the answers and the recorded
// requests are inherited.
class Dialogs : public Gui {};

TEST_F(Dialogs, ProgressWindowShowsPercentAndTimeLeft) {
  long long now = 5000;
  // The clock reads the local variable by reference, so each step sets the time just by assigning
  // it. ProgressStart sees 5000, which makes that the zero point for the elapsed time.
  SetProgressClock([&now] { return now; });
  GtkHost& gtk = TheGtkHost();
  gtk.ProgressStart("Converting", 40);
  EXPECT_TRUE(gtk_widget_get_visible(Widget("frmProgress2")));
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(Widget("frmProgress2"))));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(Widget("lblTask2"))), "Converting:");
  // Both readers copy the text into a string, because GTK owns the returned pointer and replaces
  // the text at the next step.
  auto bar = [] { return std::string(gtk_progress_bar_get_text(GTK_PROGRESS_BAR(Widget("prgProgress2")))); };
  auto eta = [] { return std::string(gtk_label_get_text(GTK_LABEL(Widget("lblETA2")))); };
  struct Step {
    long long atMs;
    int done;
    std::string bar, eta;
  } steps[] = {
      {5000, 0, "0.00 %", "ETC:  0h: 0m: 0s"},
      {5900, 1, "2.50 %", "ETC:  0h: 0m: 0s"},  // whole seconds: nothing elapsed yet
      {35000, 10, "25.00 %", "ETC:  0h: 1m:30s"},
      {5000 + 4000 * 1000LL, 1, "2.50 %", "ETC: 43h:20m: 0s"},
      {50000, 60, "100.00 %", "ETC:  0h: 0m: 0s"},  // beyond the total: clamped bar
  };
  // Time left is the elapsed whole seconds times the remaining items, divided by the items done.
  // At 35000 ms, 30 s have passed for 10 of 40 items, so 30 * 30 / 10 = 90 s, or 1m:30s. At 4000 s
  // for one item, 39 * 4000 = 156000 s gives 43h:20m, so the hours must not wrap at 24. With
  // nothing done there is no rate to divide by, and zero is shown.
  for (const Step& s : steps) {
    now = s.atMs;
    EXPECT_FALSE(gtk.ProgressStep(s.done));
    EXPECT_EQ(bar(), s.bar) << s.done;
    EXPECT_EQ(eta(), s.eta) << s.done;
  }
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(Widget("prgProgress2"))), 1.0);

  // Each press of Cancel asks for confirmation once. A declined question must leave ProgressStep
  // returning false so the work goes on; only the accepted one turns it true, which tells the
  // caller to stop.
  host.answers = {false, true};
  Click("cmdCancel2");
  EXPECT_FALSE(gtk.ProgressStep(1));
  Click("cmdCancel2");
  EXPECT_TRUE(gtk.ProgressStep(2));
  EXPECT_EQ(host.questions.size(), 2u);
  EXPECT_EQ(host.questions[0], "Are you sure you wish to cancel this operation?");
  gtk.ProgressEnd();
  EXPECT_FALSE(gtk_widget_get_visible(Widget("frmProgress2")));
  // The clock refers to a local of this test, so it has to go before the test returns.
  SetProgressClock(nullptr);
}

// Pictures: a typed extension of a known type chooses that type, any other
// name gets the chosen type's extension. Videos: the entry's extension.
TEST_F(Dialogs, SaveDialogExtensionsAndTypes) {
  // filterIndex counts from 1 and result from 0, and for videos the two follow different orders:
  // entry 2 saves .webm and reports 2, entry 4 saves .wmv and reports 1. Extensions match whatever
  // their case but keep the typed spelling, so pic.PSD stays as it is and reports 5. The dot in
  // my.folder belongs to the folder, so that name still gets its .png. Kind 3 leaves the name
  // alone.
  struct Case {
    int kind, filterIndex;
    std::string typed, saved;
    int result;
  } cases[] = {
      {1, 4, "pic.jpg", "pic.jpg", 0},
      {1, 1, "pic.png", "pic.png", 1},
      {1, 1, "pic.PSD", "pic.PSD", 5},
      {1, 1, "pic.JPG", "pic.JPG", 0},
      {1, 4, "pic", "pic.jps", 3},
      {1, 2, "my.folder/pic", "my.folder/pic.png", 1},
      {1, 2, "pic.txt", "pic.png", 1},
      {1, 2, "pic.jpeg", "pic.jpeg", 0},
      {2, 2, "clip.avi", "clip.webm", 2},
      {2, 4, "clip", "clip.wmv", 1},
      {2, 3, "clip.avi", "clip.avi", 3},
      {3, 1, "notes.txt", "notes.txt", 0},
  };
  std::string dir = test::TempDir();
  for (const Case& c : cases) {
    Answer(dir + "/" + c.typed, c.filterIndex);
    std::string path;
    int result = -1;
    ASSERT_TRUE(SaveFileDialog(path, result, c.kind)) << c.typed;
    EXPECT_EQ(path, dir + "/" + c.saved);
    EXPECT_EQ(result, c.result) << c.typed;
  }
  EXPECT_EQ(Main().outputFolder, dir + "/");
  // The video hint comes once per run, before the first video dialog.
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].find("WEBM, WMV and AVI"), std::string::npos);
  // One request per case, in order, so requests[0] is the first picture dialog. filterNames counts
  // from 0: its element 3 is the entry that filterIndex 4 chose above, which gave pic.jps.
  ASSERT_EQ(requests.size(), std::size(cases));
  EXPECT_EQ(requests[0].filterNames.size(), 8u);
  EXPECT_EQ(requests[0].filterNames[3], "JPEG Stereo (*.jps)");
  auto video = std::find_if(requests.begin(), requests.end(), [](const FileDialogRequest& r) { return r.kind == 2; });
  ASSERT_NE(video, requests.end());
  EXPECT_EQ(video->filterNames[1], "Google Video");

  LogCapture log;
  // An index beyond the list is logged but does not fail the dialog: it still returns true, with
  // result falling back to 0.
  Answer(dir + "/x", 9);
  std::string path;
  int result = -1;
  ASSERT_TRUE(SaveFileDialog(path, result, 2));
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(log.Contains("*** Error: Invalid filter index for output video file.\n"));
  EXPECT_FALSE(SaveFileDialog(path, result, 1));  // no answer queued: cancelled
  EXPECT_TRUE(log.Contains("Save dialog cancelled\n"));
}

// The name picked, pic.old, does not exist, but entry 2 turns it into pic.png, which does. The
// overwrite question therefore has to be asked about the final name, and answering no makes the
// whole dialog return false.
TEST_F(Dialogs, ForcedExtensionDoesNotOverwriteUnasked) {
  std::string dir = test::TempDir();
  SavePng(test::MakeTexture(2, 2), dir + "/pic.png");
  Answer(dir + "/pic.old", 2);
  std::string path;
  int result;
  host.answers = {false};
  EXPECT_FALSE(SaveFileDialog(path, result, 1));
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_NE(host.questions[0].find(dir + "/pic.png"), std::string::npos);
}

TEST_F(Dialogs, OpenDialogOffersImageFormatsAndRemembersTheFolder) {
  Answer("/some/where/pic.png");
  std::string path;
  ASSERT_TRUE(OpenFileDialog(path, true));
  EXPECT_EQ(path, "/some/where/pic.png");
  EXPECT_EQ(InputFolder(), "/some/where/");
  // The entry "All" followed by the eight picture formats that the save dialog also offers.
  ASSERT_EQ(requests.back().filterNames.size(), 9u);
  EXPECT_EQ(requests.back().filterNames[0], "All");
  EXPECT_EQ(requests.back().filterNames[1], "JPEG (*.jpg)");
  Answer("/a/b.prj");
  ASSERT_TRUE(OpenFileDialog(path, false));
  // The request is recorded with the folder the dialog starts in, so it shows the one remembered
  // from the first pick and not /a/, which is only picked here.
  EXPECT_EQ(requests.back().folder, "/some/where/");
  EXPECT_EQ(requests.back().filterNames, (std::vector<std::string>{"All", "Video Files"}));
}

TEST_F(Dialogs, ImageSaveDialogReportsTheChosenFormat) {
  // The hook has to show the window and press a button itself. The value returned is the active
  // row of the format list, or -1 after Cancel, so row 0 stays distinct from cancelling.
  SetModalHook([](GtkWidget* w) {
    gtk_widget_show(w);
    GtkComboBox* combo = GTK_COMBO_BOX(Widget("cmbFileSaveFormat"));
    EXPECT_EQ(gtk_combo_box_get_active(combo), 0);
    gtk_combo_box_set_active(combo, 6);
    Click("cmdISSave");
  });
  EXPECT_EQ(RunImageSaveFormat(), 6);
  EXPECT_FALSE(gtk_widget_get_visible(Widget("frmImageSave")));
  SetModalHook([](GtkWidget* w) {
    gtk_widget_show(w);
    Click("cmdISCancel");
  });
  EXPECT_EQ(RunImageSaveFormat(), -1);
}

// Help > Contents hands the help file to the desktop; when nothing opens it
// the person learns where the file is.
TEST_F(Dialogs, HelpWithoutABrowserSaysWhereTheHelpFileIs) {
  struct Case {
    bool opens;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    host.messages.clear();
    std::atomic<bool> asked{false};
    std::string asked_uri;
    SetHelpLauncher([&, opens = c.opens](const std::string& uri, std::string& error) {
      asked_uri = uri;
      // The error text is filled in for both cases, so the successful one also proves that a text
      // alone, without a false return, brings up no message.
      error = "No application is registered as handling this file";
      // Set last: the main thread reads asked_uri only after seeing this atomic flag, so the
      // string is complete by then.
      asked = true;
      return opens;
    });
    OpenHelp();
    // The launch runs on a thread of its own; its answer comes back through the main loop.
    for (int i = 0; i < 500 && (!asked || (!c.opens && host.messages.empty())); ++i) {
      PumpGtk(100);
      g_usleep(10000);
    }
    // Keeps the main loop turning for at least another 100 ms, so that an unwanted message on
    // success, or a second one on failure, has time to arrive before the counts are checked.
    for (int i = 0; i < 20; ++i) {
      PumpGtk(100);
      g_usleep(5000);
    }
    ASSERT_TRUE(asked);
    EXPECT_TRUE(g_str_has_suffix(asked_uri.c_str(), "/help/index.html")) << asked_uri;
    if (c.opens) {
      EXPECT_TRUE(host.messages.empty());
    } else {
      ASSERT_EQ(host.messages.size(), 1u);
      EXPECT_NE(host.messages[0].find(HelpFilePath()), std::string::npos) << host.messages[0];
      EXPECT_TRUE(std::filesystem::exists(HelpFilePath())) << HelpFilePath();
    }
  }
  SetHelpLauncher(nullptr);
}

TEST_F(Dialogs, AboutBoxShowsVersionAndCloses) {
  ShowAbout();
  EXPECT_TRUE(gtk_widget_get_visible(Widget("frmAbout")));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(Widget("lblAbout"))), "Version 5.88");
  GdkPixbuf* shown = gtk_image_get_pixbuf(GTK_IMAGE(Widget("imgAbout")));
  ASSERT_NE(shown, nullptr);
  // The path is relative, so the test must run from the directory that holds graphics. This pixbuf
  // belongs to the test and is released below, while the one taken from the image widget is only
  // borrowed.
  GdkPixbuf* splash = gdk_pixbuf_new_from_file("./graphics/splash-am.jpg", nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(shown), gdk_pixbuf_get_width(splash));  // as loaded, not split
  g_object_unref(splash);
  Click("cmdClose");
  EXPECT_FALSE(gtk_widget_get_visible(Widget("frmAbout")));
}

TEST_F(Dialogs, ImageChooserPreviewsPicturesAndMarksOthers) {
  std::string dir = test::TempDir();
  std::string pic = SavePng(test::MakeTexture(300, 100), dir + "/wide.png");
  gtk_widget_show(Widget("frmImageLoad"));
  // Lets the window get its layout first, since the preview is scaled to the size of the scrolled
  // window and the expected size is computed from that same widget.
  Settle();
  LogCapture log;
  ShowChooserPreview(pic);
  EXPECT_TRUE(log.Contains("Previewing: " + pic + "\n"));
  GtkImage* preview = GTK_IMAGE(Widget("imgPreview"));
  ASSERT_EQ(gtk_image_get_storage_type(preview), GTK_IMAGE_PIXBUF);
  int w, h;
  FitToWidget(Widget("scrolledwindow1"), 300, 100, w, h);
  ASSERT_GT(w, 0);
  EXPECT_EQ(gdk_pixbuf_get_width(gtk_image_get_pixbuf(preview)), w);
  EXPECT_EQ(gdk_pixbuf_get_height(gtk_image_get_pixbuf(preview)), h);
  ShowChooserPreview(dir);  // a folder is no picture
  EXPECT_EQ(gtk_image_get_storage_type(preview), GTK_IMAGE_STOCK);
  gtk_widget_hide(Widget("frmImageLoad"));

  answers.clear();
  FileDialogRequest a;
  a.paths = {dir + "/one.png", dir + "/two.png"};
  answers.push_back(a);
  std::vector<std::string> paths;
  ASSERT_TRUE(ChooseImages(paths));
  EXPECT_EQ(paths, a.paths);
  EXPECT_EQ(InputFolder(), dir + "/");
  // The single queued answer was used up by the call before, so this one counts as cancelled.
  EXPECT_FALSE(ChooseImages(paths));
}

// The real chooser: a folder typed into its location entry and given to Open
// opens the folder and the chooser stays; a double-click on a picture opens it.
TEST_F(Dialogs, ImageChooserEntersATypedFolderAndOpensOnDoubleClick) {
  std::string dir = test::TempDir();
  std::filesystem::create_directory(dir + "/sub");
  SavePng(test::MakeTexture(8, 8), dir + "/sub/pic.png");
  // Without the hook, ChooseImages runs the real GTK dialog instead of taking queued answers.
  SetFileDialogHook(nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(Widget("frmImageLoad"));
  // Waits (bounded) until the chooser, which loads folders in the background, agrees.
  auto waitFor = [](const std::function<bool()>& done) {
    for (int i = 0; i < 300 && !done(); ++i) {
      PumpGtk(100);
      g_usleep(10000);
    }
    return done();
  };
  auto selected = [chooser] {
    gchar* name = gtk_file_chooser_get_filename(chooser);
    std::string text = name ? name : "";
    g_free(name);
    return text;
  };
  bool stayedOpen = false;
  std::string folderAfterOpen;
  SetModalHook([&](GtkWidget* w) {
    gtk_widget_show(w);
    gtk_file_chooser_set_current_folder(chooser, dir.c_str());
    // Typing a path shows the location entry holding it: the toolkit's
    // chooser widget inside the dialog does that on its "location-popup".
    std::function<GtkWidget*(GtkWidget*)> chooserWidget = [&](GtkWidget* x) -> GtkWidget* {
      if (std::string(G_OBJECT_TYPE_NAME(x)) == "GtkFileChooserDefault") return x;
      if (!GTK_IS_CONTAINER(x)) return nullptr;
      GList* kids = gtk_container_get_children(GTK_CONTAINER(x));
      GtkWidget* found = nullptr;
      for (GList* l = kids; l && !found; l = l->next) found = chooserWidget(GTK_WIDGET(l->data));
      g_list_free(kids);
      return found;
    };
    GtkWidget* inner = chooserWidget(w);
    ASSERT_NE(inner, nullptr);
    g_signal_emit_by_name(inner, "location-popup", (dir + "/sub").c_str());
    // A failed ASSERT in here leaves only the hook, not the test. The outer variables then keep
    // their starting values and the checks after ChooseImages report the failure too.
    ASSERT_TRUE(waitFor([&] { return selected() == dir + "/sub"; }));
    Click("cmdILOpen");
    // Read right after the click, while the hook is still running; afterwards the window is hidden
    // in any case.
    stayedOpen = gtk_widget_get_visible(w);
    ASSERT_TRUE(waitFor([&] {
      gchar* f = gtk_file_chooser_get_current_folder(chooser);
      folderAfterOpen = f ? f : "";
      g_free(f);
      return folderAfterOpen == dir + "/sub";
    }));
    // The selection is requested again on every round, because it may not take hold until the
    // folder has finished loading.
    ASSERT_TRUE(waitFor([&] {
      gtk_file_chooser_select_filename(chooser, (dir + "/sub/pic.png").c_str());
      return selected() == dir + "/sub/pic.png";
    }));
    g_signal_emit_by_name(chooser, "file-activated");  // what a double-click does
  });
  std::vector<std::string> paths;
  const bool chosen = ChooseImages(paths);
  EXPECT_TRUE(stayedOpen) << "a folder was taken as a picture";
  EXPECT_EQ(folderAfterOpen, dir + "/sub");
  EXPECT_TRUE(chosen);
  EXPECT_EQ(paths, std::vector<std::string>{dir + "/sub/pic.png"});
  EXPECT_FALSE(gtk_widget_get_visible(Widget("frmImageLoad")));
}

}  // namespace
}  // namespace vist
