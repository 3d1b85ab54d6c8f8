/*
 * Drives the main window's pane commands in a started program: zooming, undo, alpha, drops,
 * opening, saving and resetting. A test puts pictures into Main().left and Main().right, calls the
 * command or sets a widget as a person would, then compares the panes, the shown pixbufs, the
 * entry texts and host.messages with what is expected. Commands that ask for a file take the
 * answers queued with Answer(), first in first out, so an answer has to be queued before its
 * command; an empty queue counts as a cancelled dialog. Panes are numbered 1 for left and 2 for
 * right.
 */
#include "app/mainwindow.h"

#include <filesystem>

#include "gui_fixture.h"
#include "image/file_helpers.h"
#include "image/fileformats.h"
#include "image/imagefile.h"
#include "app/main_state.h"
#include "stereo/stereo.h"

namespace vist {
namespace {

using test::Gui;
using test::LogCapture;

class MainWindow : public Gui {};

TEST_F(MainWindow, ZoomSnapsToFourAndZoomOutReduces) {
  Image pic = test::MakeTexture(40, 20, 3);
  Main().left.CopyFrom(pic);
  Main().right.CopyFrom(pic);
  GtkSpinButton* spin = GTK_SPIN_BUTTON(Widget("spinbutton1"));
  GtkToggleButton* out = GTK_TOGGLE_BUTTON(Widget("chkZoomOut"));
  // The toggle decides how the spin value is read: off, it multiplies the size; on, it divides it.
  // It is set before the value so that 7 is taken as an enlargement.
  gtk_toggle_button_set_active(out, FALSE);

  // 7 is beyond the largest enlargement, so both the spin button and the zoom end at 4: the 40 x
  // 20 picture is shown as 160 x 80.
  gtk_spin_button_set_value(spin, 7);
  EXPECT_EQ(gtk_spin_button_get_value(spin), 4);
  EXPECT_FLOAT_EQ(Main().zoom, 4.0f);
  ASSERT_NE(Shown("imgLeft"), nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(Shown("imgLeft")), 160);
  EXPECT_EQ(gdk_pixbuf_get_height(Shown("imgRight")), 80);

  gtk_toggle_button_set_active(out, TRUE);
  gtk_spin_button_set_value(spin, 2);
  // With the toggle on, 2 means one half, so 40 x 20 becomes 20 x 10.
  EXPECT_FLOAT_EQ(Main().zoom, 0.5f);
  EXPECT_EQ(gdk_pixbuf_get_width(Shown("imgLeft")), 20);
  EXPECT_EQ(gdk_pixbuf_get_height(Shown("imgRight")), 10);
  // Reduction has no cap.
  gtk_spin_button_set_value(spin, 10);
  // The divisor 10 is kept as it is, where 7 was cut to 4 above: 40 * 0.1 = 4 pixels wide.
  EXPECT_FLOAT_EQ(Main().zoom, 0.1f);
  EXPECT_EQ(gdk_pixbuf_get_width(Shown("imgLeft")), 4);
}

TEST_F(MainWindow, BestFitUsesTheLargerFitAndTheLeftAloneWhenRightIsEmpty) {
  Main().left.CopyFrom(test::MakeTexture(4000, 2000, 5));
  Main().right.Release();
  BestFit(false);
  GtkAllocation a;
  gtk_widget_get_allocation(Widget("viewport1"), &a);
  // The smaller of the two ratios is the one at which the whole picture fits, after 4 pixels are
  // taken off each side length of the viewport. In a viewport of 404 x 404 that would be min(400 /
  // 4000, 400 / 2000) = 0.1.
  float fit = std::min(static_cast<float>(a.width - 4) / 4000, static_cast<float>(a.height - 4) / 2000);
  // The checks below hold only for a reduction, so a viewport larger than the picture stops the
  // test here.
  ASSERT_LT(fit, 1.0f);
  EXPECT_FLOAT_EQ(Main().zoom, fit);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Widget("chkZoomOut"))));
  // The spin button holds the divisor, not the zoom: a fit of 0.1 shows as 10.
  EXPECT_NEAR(gtk_spin_button_get_value(GTK_SPIN_BUTTON(Widget("spinbutton1"))), 1.0 / fit, 1e-3);
}

TEST_F(MainWindow, UndoTwiceRestoresTheSameCopies) {
  Image a = test::MakeTexture(8, 6, 11), b = test::MakeTexture(8, 6, 12);
  Main().left.CopyFrom(a);
  Main().right.CopyFrom(b);
  SaveUndo();
  // The second round shows that restoring neither uses up the saved copies nor shares their pixels
  // with the panes. If it did, the changes made in round 1 would spoil the copies and the
  // comparison would fail.
  for (int round = 0; round < 2; ++round) {
    Main().left.SetColour(255, 0, 0);
    Main().right.Scale(3, 3);
    RestoreUndo();
    EXPECT_TRUE(test::SameBytes(Main().left, a)) << round;
    EXPECT_TRUE(test::SameBytes(Main().right, b)) << round;
  }
}

TEST_F(MainWindow, AlphaCommandsChangeBothPanes) {
  Main().left.CopyFrom(test::MakeTexture(6, 4, 1));
  Main().right.CopyFrom(test::MakeTexture(6, 4, 2));
  AddAlphaBoth();
  EXPECT_EQ(Main().left.BytesPerPixel(), 4);
  EXPECT_EQ(Main().right.BytesPerPixel(), 4);
  RemoveAlphaBoth();
  EXPECT_EQ(Main().left.BytesPerPixel(), 3);
  EXPECT_EQ(Main().right.BytesPerPixel(), 3);
}

TEST_F(MainWindow, ImageInfoDescribesBothPanels) {
  Main().left.CopyFrom(test::MakeTexture(10, 7, 1, 4));
  Main().right.Release();
  ShowImageInfo();
  ASSERT_EQ(host.messages.size(), 1u);
  // Read from the picture instead of assuming 10 * 4 = 40, because rows may be padded.
  int stride = Main().left.RowStride();
  EXPECT_EQ(host.messages[0], "Left Panel: Width - 10, Height - 7, BPP - 4, Stride - " + std::to_string(stride) +
                                  ".\nNo image in Right panel.\n\n");
}

TEST_F(MainWindow, DroppedUriWithEscapesAndCarriageReturnLoadsTheRightPane) {
  std::string dir = test::TempDir();
  Image pic = test::MakeTexture(12, 8, 21);
  // A space and a '#' in the name: "%20" is not the only escape a file manager sends.
  std::string path = SavePng(pic, dir + "/my pic #1.png");
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // A text/uri-list ends its lines with a carriage return and line feed, which must not become
  // part of the file name.
  std::string text = std::string(uri) + "\r\n";
  g_free(uri);
  // Makes sure the input really holds both escapes; without them the test would pass without
  // trying the decoding.
  ASSERT_NE(text.find("%20"), std::string::npos);
  ASSERT_NE(text.find("%23"), std::string::npos);
  LogCapture log;
  EXPECT_TRUE(LoadDND(text, 2));
  // The log has the text as it was dropped, still escaped and with its line end.
  EXPECT_TRUE(log.Contains("dropped text: " + text));
  EXPECT_TRUE(test::SameBytes(Main().right, pic));
  EXPECT_EQ(Entry("txtRight"), path);
  EXPECT_TRUE(host.messages.empty());
}

// A cut picture the reader takes anyway is shown, and the person is told
// what it lacks.
TEST_F(MainWindow, DamagedPictureIsShownAndNamed) {
  const std::string dir = test::TempDir();
  ASSERT_TRUE(SaveImage(dir + "/p.bmp", test::MakeTexture(20, 10, 3), kFormatBmp).ok());
  std::vector<uint8_t> bytes = test::FileBytes(dir + "/p.bmp");
  // 20 pixels of 3 bytes make 60, already a multiple of four, so the rows have no padding. The
  // file stores its rows bottom first, so cutting 360 bytes off the end loses the top six.
  bytes.resize(bytes.size() - 6 * 60);  // rows of 60 bytes: six of ten missing
  test::WriteBytes(dir + "/cut.bmp", bytes);
  host.messages.clear();
  EXPECT_TRUE(LoadDND(dir + "/cut.bmp", 1));
  // The whole list is compared, so a second message would fail too.
  EXPECT_EQ(host.messages, std::vector<std::string>{"The picture " + dir +
                                                    "/cut.bmp is damaged: only 4 of 10 rows are in the file: the top 6 "
                                                    "rows are missing. It is shown as far as it could be read."});
  EXPECT_EQ(Main().left.Width(), 20);
}

TEST_F(MainWindow, DropsThatCannotOpen) {
  // An empty message or logged text means that it is not compared. Index 3 stands for a target
  // that is neither pane.
  struct Case {
    std::string text;
    int index;
    std::string message, logged;
  } cases[] = {
      {"file:///tmp/no-such-file.png\r\n", 1,
       "Unable to open file. Cannot open /tmp/no-such-file.png: No such file or directory.", ""},
      {"/tmp/x.png", 3, "Unable to open file. The picture was not dropped on a pane.",
       "Unknown drag and drop target. LoadDND\n"},
      // A video name goes to the video loader, which shows the decoder's reason.
      {"file:///tmp/clip.WMV\r\n", 1, "", "Unable to open file /tmp/clip.WMV. load2DVideo.\n"},
      {"file:///tmp/phone.mp4\r\n", 1, "", "Unable to open file /tmp/phone.mp4. load2DVideo.\n"},
      {"/tmp/camcorder.MTS", 2, "", "Unable to open file /tmp/camcorder.MTS. load2DVideo.\n"},
  };
  for (const Case& c : cases) {
    host.messages.clear();
    LogCapture log;
    // A failed drop must leave the left pane as it was, so it is copied before the call.
    Image before;
    before.CopyFrom(Main().left);
    EXPECT_FALSE(LoadDND(c.text, c.index)) << c.text;
    // Exactly one message is wanted even where its wording is left open.
    ASSERT_EQ(host.messages.size(), 1u) << c.text;
    if (!c.message.empty()) {
      EXPECT_EQ(host.messages[0], c.message);
    }
    if (!c.logged.empty()) {
      EXPECT_TRUE(log.Contains(c.logged)) << log.text;
    }
    EXPECT_TRUE(test::SameBytes(Main().left, before));
  }
}

TEST_F(MainWindow, ViewportsAcceptTheThreeDropTargets) {
  for (const char* vp : {"viewport1", "viewport2"}) {
    GtkTargetList* list = gtk_drag_dest_get_target_list(Widget(vp));
    ASSERT_NE(list, nullptr) << vp;
    guint info = 99;
    for (const char* target : {"text/plain", "text/uri-list", "STRING"}) {
      EXPECT_TRUE(gtk_target_list_find(list, gdk_atom_intern(target, FALSE), &info)) << target;
    }
    // Each lookup overwrites info, so this checks the number of the last target, STRING; 99 is
    // only a start value that no target is expected to have.
    EXPECT_EQ(info, 2u);
  }
}

TEST_F(MainWindow, Open2DLoadsIntoOnePaneAndReportsFailure) {
  std::string dir = test::TempDir();
  Image pic = test::MakeTexture(14, 9, 4);
  std::string path = SavePng(pic, dir + "/left.png");
  // Kept to show that neither the load into the left pane nor the failed load into the right one
  // touches the right pane.
  Image right;
  right.CopyFrom(Main().right);
  Answer(path);
  load_2d_image(1);
  EXPECT_TRUE(test::SameBytes(Main().left, pic));
  EXPECT_TRUE(test::SameBytes(Main().right, right));
  EXPECT_EQ(Entry("txtLeft"), path);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].images);
  // The input folder follows the picked file and keeps its closing slash.
  EXPECT_EQ(InputFolder(), dir + "/");

  Answer(dir + "/missing.png");
  load_2d_image(2);
  EXPECT_EQ(host.messages, std::vector<std::string>{"Unable to open file. Cannot open " + dir +
                                                    "/missing.png: No such file or directory."});
  EXPECT_TRUE(test::SameBytes(Main().right, right));

  // Any active adjustment must block opening; -1 means none. The session outlives this call, so -1
  // is put back before the check.
  AppSession().adjustment.active = 3;
  load_2d_image(1);
  AppSession().adjustment.active = -1;
  EXPECT_EQ(host.messages.back(), "You have an adjustment active. Please accept or cancel it before proceeding.");
}

TEST_F(MainWindow, SavePaneWritesThePictureAndNamesThePane) {
  std::string dir = test::TempDir();
  Image pic = test::MakeTexture(10, 6, 8);
  Main().right.CopyFrom(pic);
  Answer(dir + "/out", 2);  // PNG chosen, no extension typed: the type's
  SavePane(2);
  EXPECT_EQ(host.messages, std::vector<std::string>{"File saved successfully."});
  EXPECT_EQ(Entry("txtRight"), dir + "/out.png");
  Image back;
  ASSERT_TRUE(LoadImage(dir + "/out.png", back));
  EXPECT_TRUE(test::SameBytes(back, pic));
  EXPECT_EQ(Main().outputFolder, dir + "/");

  // A typed ".png" with the dialog's first type (JPEG) still writes a PNG.
  Answer(dir + "/typed.png", 1);
  SavePane(2);
  EXPECT_EQ(Entry("txtRight"), dir + "/typed.png");
  ASSERT_TRUE(LoadImage(dir + "/typed.png", back));
  EXPECT_TRUE(test::SameBytes(back, pic));  // lossless: no JPEG inside
  EXPECT_FALSE(std::filesystem::exists(dir + "/typed.jpg"));

  // No answer is queued for the empty pane: one left unused would be taken by the next save.
  Main().left.Release();
  SavePane(1);
  EXPECT_EQ(host.messages.back(), "There is no image to save.");

  // Folders cannot be made under /proc, even by root, so this save fails whoever runs the test.
  Answer("/proc/no-such-folder/out.png", 2);
  SavePane(2);
  // The message names the file and the system's cause.
  EXPECT_EQ(host.messages.back(),
            "Unable to save file. Cannot save /proc/no-such-folder/out.png as png: No such file or directory.");
}

TEST_F(MainWindow, SaveStereoImageWritesCrossEyedForJpsAndParallelOtherwise) {
  std::string dir = test::TempDir();
  // Flat colours survive JPEG well enough to tell the halves apart.
  Image left = test::MakeImage(16, 16, 3, [](int, int, int c) { return c == 0 ? 230 : 20; });
  // The left view is red (230, 20, 20) and the right one blue (20, 20, 230), so channels 0 and 2
  // tell which view a pixel came from.
  Image right = test::MakeImage(16, 16, 3, [](int, int, int c) { return c == 2 ? 230 : 20; });
  Main().left.CopyFrom(left);
  Main().right.CopyFrom(right);
  LogCapture log;
  Answer(dir + "/pair", 4);  // "JPEG Stereo (*.jps)"
  SaveStereoImage();
  // Format 1 is the cross-eyed order with the views swapped; format 0, used for the PNG below, is
  // parallel.
  EXPECT_TRUE(log.Contains("Encoding into format 1\n"));
  EXPECT_EQ(Entry("txtLeft"), dir + "/pair.jps");
  EXPECT_EQ(Entry("txtRight"), dir + "/pair.jps");
  Image jps;
  ASSERT_TRUE(LoadImage(dir + "/pair.jps", jps));
  ASSERT_EQ(jps.Width(), 32);
  EXPECT_GT(test::Px(jps, 8, 8, 2), 200);  // right view in the left half
  EXPECT_LT(test::Px(jps, 8, 8, 0), 60);
  // x = 24 is the middle of the right half, which must hold the red left view. The limits 200 and
  // 60 leave room for JPEG loss around 230 and 20.
  EXPECT_GT(test::Px(jps, 24, 8, 0), 200);

  Answer(dir + "/pair.png", 2);
  SaveStereoImage();
  EXPECT_TRUE(log.Contains("Encoding into format 0\n"));
  Image png, expected;
  ASSERT_TRUE(LoadImage(dir + "/pair.png", png));
  float aspect = 0;
  // PNG loses nothing, so the file can be compared byte for byte with a pair encoded here in
  // format 0.
  ASSERT_TRUE(Encode3DImage(aspect, left, expected, nullptr, right, 0, false));
  EXPECT_TRUE(test::SameBytes(png, expected));

  Main().right.Release();
  SaveStereoImage();
  EXPECT_EQ(host.messages.back(), "You must have two valid images loaded first, one in each pane.");
}

TEST_F(MainWindow, ResetBringsBackTheSplashPair) {
  // The pane and its name are changed first, so that the checks cannot pass on what the start of
  // the program left there.
  Main().left.CopyFrom(test::MakeTexture(5, 5));
  UpdateImageFileName(1, "/x/y.png");
  ResetPanes();
  Image splash, half;
  // The path is relative and the fixture does not enter the data folder, so the tests must run
  // from a folder that holds graphics.
  ASSERT_TRUE(LoadImage("./graphics/splash-am.jpg", splash));
  // The splash picture holds both views side by side; the left pane gets the half that starts at
  // 0, 0.
  ASSERT_TRUE(Image::CopyFromImagePart(splash, half, splash.Width() / 2, splash.Height(), 0, 0));
  EXPECT_TRUE(test::SameBytes(Main().left, half));
  EXPECT_EQ(Entry("txtLeft"), "Open a file");
  EXPECT_FALSE(gtk_widget_get_visible(Widget("boxSliders")));
  UpdateImageFileName(4, "x");
  EXPECT_EQ(host.messages.back(), "An error occurred in UpdateImageFileName. Invalid reference.");
}

}  // namespace
}  // namespace vist
