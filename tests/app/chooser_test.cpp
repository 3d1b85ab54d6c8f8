/*
 * Checks the 3D format chooser and the Preview and Save window by comparing panes, preview and
 * saved files with what the encoder and decoder return when called directly. The chooser tests
 * install a hook through Drive that takes the place of the modal run, so it must be set before the
 * call that opens the chooser. The preview tests fill the panes, open the window and read back the
 * displayed pixbuf or the written file. The preview may be a fast encoding and shrunk to fit,
 * whereas a saved file must be the full-size encoding; several tests rest on that difference.
 */
#include "app/chooser.h"

#include "app/mainwindow.h"
#include "app/menus.h"
#include "app/previewsave.h"
#include "gui_fixture.h"
#include "image/imagefile.h"
#include "app/main_state.h"
#include "stereo/catalogue.h"
#include "stereo/stereo.h"

namespace vist {
namespace {

using test::Gui;
using test::LogCapture;

class FormatChooser : public Gui {
 protected:
  static GtkComboBox* Combo() { return GTK_COMBO_BOX(Widget("cmbFormat")); }
  // Despite its name, IDToComboPos is used here to turn a combo row into a format id; ComboPosOfID
  // goes the other way.
  static int Selected() { return IDToComboPos(gtk_combo_box_get_active(Combo())); }
  // Shows the chooser as the modal run would and lets `act` press its buttons.
  void Drive(std::function<void()> act) {
    // The action is captured by value because the hook runs after Drive has returned. Locals that
    // the action itself captures by reference must still exist when the chooser opens.
    SetModalHook([act](GtkWidget* w) {
      gtk_widget_show(w);
      Settle();
      act();
    });
  }
};

TEST_F(FormatChooser, GuessAndAcceptFillsThePanes) {
  std::string dir = test::TempDir();
  Image stereo = test::MakeTexture(80, 30, 9);
  std::string path = SavePng(stereo, dir + "/sbs.png");
  // PNG is lossless, so detection on the picture in memory gives the same guess as on the file the
  // chooser loads.
  int guess = Detect3DFormat(stereo);
  int seen = -1;
  Drive([&] {
    // Read before the selection is changed below, to catch what the chooser proposed by itself.
    seen = Selected();
    EXPECT_TRUE(gtk_widget_get_visible(Widget("frmPreview3D")));
    EXPECT_FALSE(gtk_widget_get_visible(Widget("sldFrame")));
    EXPECT_NE(gtk_image_get_pixbuf(GTK_IMAGE(Widget("imgStereoPreview"))), nullptr);
    // Picks a fixed layout, so the expected panes do not depend on the guess.
    gtk_combo_box_set_active(Combo(), ComboPosOfID(kCrossEyed));
    Click("cmdPApply");
  });
  Answer(path);
  Open3DImage();
  // A guess that is not among the enabled formats cannot be selected, and the chooser then starts
  // on parallel.
  EXPECT_EQ(seen, FormatEnabled(guess) ? guess : kParallel);
  Image l, r;
  ASSERT_TRUE(Decode3DImage(stereo, l, r, kCrossEyed, false));
  EXPECT_TRUE(test::SameBytes(Main().left, l));
  EXPECT_TRUE(test::SameBytes(Main().right, r));
  EXPECT_EQ(Entry("txtLeft"), path);
  // One file supplies both views, so both name fields show the same path.
  EXPECT_EQ(Entry("txtRight"), path);
  EXPECT_FALSE(gtk_widget_get_visible(Widget("frmPreview3D")));
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(FormatChooser, LargePicturesSkipDetectionAndStartAsParallel) {
  // 1024 x 768 x 3 bytes: well above the size from which detection is skipped.
  Main().load.CopyFrom(test::MakeImage(1024, 768, 3, [](int x, int y, int) { return (x * 7 + y * 3) & 255; }));
  // Keeps the test honest if the limit is ever raised: 1024 x 3 = 3072 bytes a row, times 768
  // rows, makes 2359296 bytes.
  ASSERT_GE(static_cast<long>(Main().load.RowStride()) * 768, kDetectLimitBytes);
  LogCapture log;
  int format = -1;
  Drive([] { Click("cmdPCancel"); });
  EXPECT_FALSE(RunFormatChooser(false, format));
  // The format is filled in even though the run was cancelled and returned false; it holds the
  // starting selection.
  EXPECT_EQ(format, kParallel);
  EXPECT_FALSE(log.Contains("Checking"));  // the detector's own log lines
}

TEST_F(FormatChooser, CancelLeavesPanesAndNamesAlone) {
  std::string dir = test::TempDir();
  std::string path = SavePng(test::MakeTexture(40, 20, 3), dir + "/c.png");
  Image left;
  left.CopyFrom(Main().left);
  std::string name = Entry("txtLeft");
  Drive([] { Click("cmdPCancel"); });
  int format = -1;
  // True here means that the file could be read, not that a format was chosen. An unreadable file
  // gives false.
  EXPECT_TRUE(OpenImageWithPreview(path, format));
  EXPECT_TRUE(test::SameBytes(Main().left, left));
  EXPECT_EQ(Entry("txtLeft"), name);
  // Closing the window counts as cancelling too.
  Drive([] {
    // Emits by hand the event GTK sends when the user closes a window, without any of the
    // chooser's buttons.
    GdkEvent* ev = gdk_event_new(GDK_DELETE);
    gboolean handled = FALSE;
    g_signal_emit_by_name(Widget("frmPreview3D"), "delete-event", ev, &handled);
    gdk_event_free(ev);
  });
  EXPECT_TRUE(OpenImageWithPreview(path, format));
  EXPECT_TRUE(test::SameBytes(Main().left, left));
  EXPECT_FALSE(gtk_widget_get_visible(Widget("frmPreview3D")));
}

TEST_F(FormatChooser, FormatThatDoesNotDecodeIsRefusedUntilOneDoes) {
  // One column: the side-by-side layouts have no half to take.
  Image thin = test::MakeTexture(1, 6, 2);
  // RunFormatChooser works on the picture in Main().load, so no file is needed.
  Main().load.CopyFrom(thin);
  LogCapture log;
  bool stayedOpen = false;
  Drive([&] {
    gtk_combo_box_set_active(Combo(), ComboPosOfID(kParallel));
    Click("cmdPApply");
    // Noted between the two clicks, since the window is gone once the second format has been
    // accepted.
    stayedOpen = gtk_widget_get_visible(Widget("frmPreview3D"));
    gtk_combo_box_set_active(Combo(), ComboPosOfID(k2DLeft));
    Click("cmdPApply");
  });
  int format = -1;
  EXPECT_TRUE(RunFormatChooser(false, format));
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(host.messages, std::vector<std::string>{"Please select a valid 3D format first."});
  EXPECT_TRUE(log.Contains("Unable to decode image with this format. frmPreview3D_select\n"));
  EXPECT_EQ(format, k2DLeft);
  // The 2D layout takes the picture whole, so the left pane equals the input.
  EXPECT_TRUE(test::SameBytes(Main().left, thin));
}

TEST_F(FormatChooser, UnreadableFileIsReported) {
  int format = -1;
  // Fails the test if the chooser is opened at all. ADD_FAILURE does not return from the function,
  // so it can be used inside the hook.
  Drive([] { ADD_FAILURE() << "the chooser must not open"; });
  EXPECT_FALSE(OpenImageWithPreview("/no/such/file.jpg", format));
  EXPECT_EQ(host.messages,
            std::vector<std::string>{"Unable to open file. Cannot open /no/such/file.jpg: No such file or directory."});
}

class PreviewSave : public Gui {
 protected:
  void SetUp() override {
    Gui::SetUp();
    Main().left.CopyFrom(test::MakeTexture(64, 32, 1));
    Main().right.CopyFrom(test::MakeTexture(64, 32, 2));
  }
};

TEST_F(PreviewSave, ShowsColourAnaglyphAndSavesTheFullSizeEncoding) {
  // With scaling off the displayed picture keeps the size of the encoding and can be compared byte
  // for byte.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Widget("chkPSResize")), FALSE);
  vist::RunCommand("Preview and Save", "Preview and Save");
  Settle();
  GtkWidget* combo = Widget("cmbFormatPreviewSave");
  EXPECT_EQ(IDToComboPos(gtk_combo_box_get_active(GTK_COMBO_BOX(combo))), kColourAnaglyph);
  EXPECT_TRUE(PreviewOpen());
  ASSERT_TRUE(PreviewValid());
  Image fast, full;
  float aspect = 0;
  // The last argument selects the fast encoding, which the preview shows; the next call makes the
  // full one, which the file must contain.
  ASSERT_TRUE(Encode3DImage(aspect, Main().left, fast, nullptr, Main().right, kColourAnaglyph, true));
  ASSERT_TRUE(Encode3DImage(aspect, Main().left, full, nullptr, Main().right, kColourAnaglyph, false));
  Image shown;
  // The pixbuf belongs to the image widget, so a reference is added for Adopt to take over.
  // Without it the widget's own reference would be released.
  shown.Adopt(GDK_PIXBUF(g_object_ref(gtk_image_get_pixbuf(GTK_IMAGE(Widget("imgPreviewSave"))))));
  EXPECT_TRUE(test::SameBytes(shown, fast));

  std::string dir = test::TempDir();
  // The name has no extension; filter entry 2 makes it anaglyph.png, the name loaded below.
  Answer(dir + "/anaglyph", 2);
  Click("cmdPSSave");
  EXPECT_EQ(host.messages, std::vector<std::string>{"File saved successfully."});
  Image saved;
  ASSERT_TRUE(LoadImage(dir + "/anaglyph.png", saved));
  EXPECT_TRUE(test::SameBytes(saved, full));
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(Widget("frmPreview3DSave"))) == FALSE);

  // Auto Update follows the panes.
  Main().left.SetColour(0, 0, 0);
  // The preview is not rendered explicitly here: refreshing the panes has to bring it up to date.
  RefreshPanes();
  ASSERT_TRUE(Encode3DImage(aspect, Main().left, fast, nullptr, Main().right, kColourAnaglyph, true));
  shown.Adopt(GDK_PIXBUF(g_object_ref(gtk_image_get_pixbuf(GTK_IMAGE(Widget("imgPreviewSave"))))));
  EXPECT_TRUE(test::SameBytes(shown, fast));
}

TEST_F(PreviewSave, ScaleToFitShrinksThePreviewOnly) {
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Widget("chkPSResize")), TRUE);
  Main().left.CopyFrom(test::MakeTexture(2000, 1000, 1));
  Main().right.CopyFrom(test::MakeTexture(2000, 1000, 2));
  ShowPreviewSave();
  Settle();
  // Renders again once the window is laid out, so that the preview is fitted to the same area
  // FitToWidget measures next.
  PreviewRender();
  int w, h;
  FitToWidget(Widget("frmPS_scrolled"), 2000, 1000, w, h);
  ASSERT_GT(w, 0);
  GdkPixbuf* shown = gtk_image_get_pixbuf(GTK_IMAGE(Widget("imgPreviewSave")));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(shown), w);
  // The height follows from the fitted width with the fraction cut off: a width of 500 would give
  // 1000 x 0.25 = 250.
  EXPECT_EQ(gdk_pixbuf_get_height(shown), static_cast<int>(1000 * (static_cast<float>(w) / 2000)));
}

// A camera-sized pair, larger than the preview area, with "Scale to Fit" on.
class PreviewSaveLarge : public PreviewSave {
 protected:
  // The pair and both toggles are set before the window opens, so its first rendering already uses
  // them.
  void SetUp() override {
    PreviewSave::SetUp();
    Main().left.CopyFrom(test::MakeTexture(1200, 795, 1));
    Main().right.CopyFrom(test::MakeTexture(1200, 795, 2));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Widget("chkPSResize")), TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Widget("chkAutoUpdate")), TRUE);
    ShowPreviewSave();
    Settle();
  }
  static void Select(int id) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(Widget("cmbFormatPreviewSave")), ComboPosOfID(id));
    Settle();
  }
  // Reports the space a fitted preview may fill, 4 pixels less each way than the scrolled window's
  // allocation. It is meaningful only after the layout has settled, which SetUp sees to.
  static void Area(int& w, int& h) {
    GtkAllocation a;
    gtk_widget_get_allocation(Widget("frmPS_scrolled"), &a);
    w = a.width - 4;
    h = a.height - 4;
  }
};

TEST_F(PreviewSaveLarge, SavedFileIsTheFullSizePairEvenWhenThePreviewIsRenderedDuringTheDialog) {
  const int layouts[] = {kColourAnaglyph, kParallel, kAboveBelow};
  std::string dir = test::TempDir();
  for (int id : layouts) {
    Select(id);
    ASSERT_TRUE(PreviewValid()) << id;
    const std::string path = dir + "/pair" + std::to_string(id) + ".png";
    // While the dialog is up the window gets resized and the panes refresh:
    // both render the (shrunk) preview again.
    SetFileDialogHook([&path](FileDialogRequest& req) {
      // If saving took its picture from the preview, these calls would leave the shrunk one there
      // and the size checks below would fail.
      PreviewRender();
      RefreshPanes();
      req.path = path;
      req.filterIndex = 2;
      return true;
    });
    Click("cmdPSSave");
    Image full, saved;
    float aspect = 0;
    ASSERT_TRUE(Encode3DImage(aspect, Main().left, full, nullptr, Main().right, id, false));
    ASSERT_TRUE(LoadImage(path, saved)) << id;
    EXPECT_EQ(saved.Width(), full.Width()) << id;
    EXPECT_EQ(saved.Height(), full.Height()) << id;
    EXPECT_TRUE(test::SameBytes(saved, full)) << id;
  }
  EXPECT_EQ(host.messages, std::vector<std::string>(3, "File saved successfully."));
}

TEST_F(PreviewSaveLarge, ScaleToFitFitsBothWaysForEveryLayoutShape) {
  int aw, ah;
  Area(aw, ah);
  ASSERT_GT(aw, 100);
  ASSERT_GT(ah, 100);
  // One view, two views side by side, two views one above the other.
  const int layouts[] = {kColourAnaglyph, kParallel, kAboveBelow};
  // Side by side makes the picture wide and stacking makes it tall, so either dimension can be the
  // limiting one and both are checked.
  for (int id : layouts) {
    Select(id);
    ASSERT_TRUE(PreviewValid()) << id;
    GdkPixbuf* shown = gtk_image_get_pixbuf(GTK_IMAGE(Widget("imgPreviewSave")));
    ASSERT_NE(shown, nullptr);
    const int w = gdk_pixbuf_get_width(shown), h = gdk_pixbuf_get_height(shown);
    EXPECT_LE(w, aw) << id;
    EXPECT_LE(h, ah) << id;
    // Fitted, not merely small: one side reaches the area.
    EXPECT_TRUE(w >= aw - 8 || h >= ah - 8) << id << ": " << w << "x" << h << " in " << aw << "x" << ah;
  }
}

TEST_F(PreviewSave, CloseAsksAboutAnActiveAdjustment) {
  ShowPreviewSave();
  Settle();
  // Starting at -1 tells a callback that never ran from one that was given false, which would
  // store 0.
  int kept = -1;
  ShowAdjustmentBox(true, [&kept](bool keep) { kept = keep; });
  EXPECT_TRUE(gtk_widget_get_visible(Widget("hboxAdj")));
  host.answers = {true};
  LogCapture log;
  Click("cmdPSClose");
  EXPECT_EQ(host.questions, std::vector<std::string>{"Do you wish to keep these adjustments?"});
  EXPECT_EQ(kept, 1);
  EXPECT_FALSE(gtk_widget_get_visible(Widget("hboxAdj")));
  EXPECT_FALSE(gtk_widget_get_visible(Widget("frmPreview3DSave")));
  EXPECT_FALSE(PreviewOpen());
  EXPECT_TRUE(log.Contains("Closing preview window.\n"));
  EXPECT_EQ(AdjustmentStep(), 10);
}

TEST_F(PreviewSave, RefusesToSaveOrShowWithoutAValidRender) {
  ShowPreviewSave();
  Settle();
  // With one view gone nothing can be encoded, so the next rendering leaves the preview invalid.
  Main().right.Release();  // nothing to encode
  PreviewRender();
  ASSERT_FALSE(PreviewValid());
  Click("cmdPSSave");
  Click("cmdPSFullscreen");
  // One refusal from each of the two buttons.
  EXPECT_EQ(host.messages, std::vector<std::string>(2, "You must convert the images to a valid 3D format first."));
}

}  // namespace
}  // namespace vist
