// The main window's video side under Xvfb: 2D videos in the panes moved by
// the time sliders (with and without the lock), a 3D video through the
// format chooser's frame slider, and an image list browsed like frames.
#include <gtk/gtk.h>

#include <filesystem>

#include "app/catalogue_combo.h"
#include "app/mainwindow.h"
#include "app/menus.h"
#include "app/previewsave.h"
#include "gui_fixture.h"
#include "app/main_state.h"
#include "processing/filter_list.h"
#include "stereo/catalogue.h"
#include "stereo/stereo.h"
#include "video/vidtools.h"
#include "workflows/wclips.h"

namespace vist {
namespace {

using test::Gui;
using test::Px;

// The eye clips carry their frame number in blue (4n).
int FrameOf(const Image& img) { return (Px(img, 10, 10, 2) + 1) / 4; }

double SliderValue(const char* name) { return gtk_range_get_value(GTK_RANGE(Widget(name))); }
void MoveSlider(const char* name, double value) { gtk_range_set_value(GTK_RANGE(Widget(name)), value); }

int GtkCriticals = 0;
void CountCritical(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
  ++GtkCriticals;
  fprintf(stderr, "GTK critical: %s\n", message);
}

class VideoPanes : public Gui {
 protected:
  void SetUp() override {
    Gui::SetUp();
    criticalHandler = g_log_set_handler("Gtk", G_LOG_LEVEL_CRITICAL, CountCritical, nullptr);
    GtkCriticals = 0;
  }
  void TearDown() override {
    ResetPanes();
    EXPECT_EQ(GtkCriticals, 0);
    g_log_remove_handler("Gtk", criticalHandler);
    Filters().Clear();
    Gui::TearDown();
  }

  // Accepts the format chooser with `layout`; with `frame` >= 0 its frame
  // slider is moved there first and the source it then shows is kept.
  void AcceptChooser(int layout, int frame = -1) {
    SetModalHook([this, layout, frame](GtkWidget* w) {
      gtk_widget_show(w);
      gtk_combo_box_set_active(GTK_COMBO_BOX(Widget("cmbFormat")), ComboPosOfID(layout));
      chooserMax = gtk_adjustment_get_upper(gtk_range_get_adjustment(GTK_RANGE(Widget("sldFrame"))));
      if (frame >= 0) {
        MoveSlider("sldFrame", frame);
        seenInChooser.CopyFrom(Main().load);
      }
      Click("cmdPApply");
    });
  }

  void OpenPair(int frames) {
    Answer(test::EyeClip("eye_left30.avi", frames, "25", false, false));
    Click("tlbOpenVid1");
    Answer(test::EyeClip("eye_right30.avi", frames, "25", true, false));
    Click("tlbOpenVid2");
  }

  guint criticalHandler = 0;
  double chooserMax = 0;
  Image seenInChooser;
};

TEST_F(VideoPanes, TwoVideosStepSeekAndMoveTogetherWhenLocked) {
  OpenPair(30);
  ASSERT_TRUE(host.messages.empty()) << host.messages[0];
  ASSERT_TRUE(Video().IsVideoOpen(VIDEO_LEFT) && Video().IsVideoOpen(VIDEO_RIGHT));
  EXPECT_TRUE(gtk_widget_get_visible(Widget("boxSliders")));
  EXPECT_TRUE(gtk_widget_get_visible(Widget("sclTimeRight")));
  EXPECT_TRUE(gtk_widget_get_sensitive(Widget("chkLockLR")));
  EXPECT_EQ(gtk_adjustment_get_upper(gtk_range_get_adjustment(GTK_RANGE(Widget("sclTimeLeft")))), 29);
  EXPECT_EQ(FrameOf(Main().left), 0);
  EXPECT_EQ(Px(Main().right, 10, 10, 0), 255 - 20);  // the right eye's own picture

  // One frame on steps, a jump seeks; the unlocked right pane stays.
  MoveSlider("sclTimeLeft", 1);
  EXPECT_EQ(FrameOf(Main().left), 1);
  MoveSlider("sclTimeLeft", 12);
  EXPECT_EQ(FrameOf(Main().left), 12);
  MoveSlider("sclTimeLeft", 11);
  EXPECT_EQ(FrameOf(Main().left), 11);
  EXPECT_EQ(Main().leftPosition, 11);
  EXPECT_EQ(FrameOf(Main().right), 0);
  EXPECT_EQ(Main().rightPosition, 0);

  // Locked: the other slider and pane follow by the same delta, both ways.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Widget("chkLockLR")), TRUE);
  EXPECT_EQ(Main().sliderOffset, -11);
  MoveSlider("sclTimeLeft", 14);
  EXPECT_EQ(FrameOf(Main().left), 14);
  EXPECT_EQ(FrameOf(Main().right), 3);
  EXPECT_EQ(SliderValue("sclTimeRight"), 3);
  MoveSlider("sclTimeRight", 8);
  EXPECT_EQ(FrameOf(Main().right), 8);
  EXPECT_EQ(FrameOf(Main().left), 19);
  EXPECT_EQ(SliderValue("sclTimeLeft"), 19);

  // The Preview and Save window's step buttons move both panes.
  ShowPreviewSave();
  EXPECT_TRUE(gtk_widget_get_visible(Widget("btnsVideo")));
  Click("cmdStep");
  EXPECT_EQ(FrameOf(Main().left), 20);
  EXPECT_EQ(FrameOf(Main().right), 9);
  Click("cmdStepBack");
  Click("cmdStepBack");
  EXPECT_EQ(FrameOf(Main().left), 18);
  EXPECT_EQ(FrameOf(Main().right), 7);
  EXPECT_EQ(SliderValue("sclTimeLeft"), 18);
  EXPECT_EQ(SliderValue("sclTimeRight"), 7);

  // Past the last frame nothing moves and the slider keeps naming the frame shown.
  GoToFrameBoth(29);
  EXPECT_EQ(FrameOf(Main().left), 29);
  EXPECT_EQ(FrameOf(Main().right), 18);
  EXPECT_FALSE(StepBoth(20));
  EXPECT_EQ(Main().leftPosition, 29);
  EXPECT_EQ(FrameOf(Main().left), 29);
  EXPECT_EQ(SliderValue("sclTimeLeft"), 29);

  // Resetting hides the sliders and leaves them still (no GTK complaint
  // about an empty range: checked in TearDown).
  ResetPanes();
  EXPECT_FALSE(gtk_widget_get_visible(Widget("boxSliders")));
  EXPECT_FALSE(gtk_widget_get_visible(Widget("btnsVideo")));
  EXPECT_FALSE(gtk_widget_get_sensitive(Widget("sclTimeLeft")));
  EXPECT_FALSE(Video().IsVideoOpen(VIDEO_LEFT));
}

TEST_F(VideoPanes, FiltersAreReplayedOnEachNewFrameOnce) {
  OpenPair(30);
  // Mirror both eyes: a replayed list keeps it mirrored, a doubled one would undo it.
  AddFilterEntry(Filters(), "Mirror", 2, Pool().Take());
  MoveSlider("sclTimeLeft", 5);
  EXPECT_EQ(Px(Main().left, 0, 10, 0), 2 * 63);
  EXPECT_EQ(Px(Main().right, 0, 10, 0), 255 - 2 * 63);
  EXPECT_EQ(FrameOf(Main().cleanLeft), 5);
  EXPECT_EQ(Px(Main().cleanLeft, 0, 10, 0), 0);
  GoToFrameBoth(7);
  EXPECT_EQ(Px(Main().left, 0, 10, 0), 2 * 63);
  EXPECT_EQ(FrameOf(Main().left), 7);
}

TEST_F(VideoPanes, ThreeDVideoThroughTheChooserFrameSlider) {
  const std::string clip = test::SideBySideClip(false);
  ASSERT_FALSE(clip.empty());
  Answer(clip);
  AcceptChooser(kParallel, 20);
  RunCommand("Open 3D Video", "Open 3D Video");
  ASSERT_TRUE(host.messages.empty()) << host.messages[0];
  EXPECT_EQ(chooserMax, 49);
  // The chooser showed frame 20; accepting starts the panes at frame 0.
  ASSERT_EQ(seenInChooser.Width(), 128);
  EXPECT_NEAR(Px(seenInChooser, 10, 10, 2), 80, 3);
  EXPECT_NEAR(Px(Main().left, 10, 10, 2), 0, 3);
  EXPECT_EQ(Main().left.Width(), 64);
  EXPECT_EQ(Entry("txtLeft"), clip);
  EXPECT_EQ(Video().GetVideoStereoFormat(), kParallel);
  EXPECT_FALSE(gtk_widget_get_visible(Widget("sclTimeRight")));
  EXPECT_FALSE(gtk_widget_get_sensitive(Widget("chkLockLR")));

  // The left slider feeds both panes from the one video.
  MoveSlider("sclTimeLeft", 1);
  EXPECT_NEAR(Px(Main().left, 10, 10, 2), 4, 3);
  EXPECT_NEAR(Px(Main().right, 10, 10, 2), 6, 3);
  MoveSlider("sclTimeLeft", 30);
  EXPECT_NEAR(Px(Main().left, 10, 10, 2), 120, 3);
  EXPECT_NEAR(Px(Main().right, 10, 10, 0), 255 - 20, 4);
  EXPECT_NE(ImageInfoText().find("3D video: Frame Rate - 25, Frame Count - 50"), std::string::npos)
      << ImageInfoText();

  // Without the chooser (project files) the given layout splits the frames.
  int format = kCrossEyed;
  ASSERT_TRUE(OpenVideoWithPreview(format, clip, false));
  EXPECT_EQ(Video().GetVideoStereoFormat(), kCrossEyed);
  EXPECT_EQ(Main().leftPosition, 0);
  EXPECT_EQ(SliderValue("sclTimeLeft"), 0);
  EXPECT_NEAR(Px(Main().right, 10, 10, 2), 0, 3);  // cross-eyed: the left half is the right eye
  MoveSlider("sclTimeLeft", 2);
  EXPECT_NEAR(Px(Main().right, 10, 10, 2), 8, 3);
  EXPECT_NEAR(Px(Main().left, 10, 10, 2), 10, 3);

  // A 2D video replaces the 3D one altogether.
  Answer(test::EyeClip("eye_left30.avi", 30, "25", false, false));
  Click("tlbOpenVid1");
  EXPECT_EQ(Video().State().stereoVideoMode, 0);
  EXPECT_EQ(FrameOf(Main().left), 0);
  EXPECT_TRUE(gtk_widget_get_visible(Widget("sclTimeRight")));
}

TEST_F(VideoPanes, ADroppedVideoNameInCapitalsOpensAsA2DVideo) {
  const std::string path = test::TempDir() + "/dropped clip.AVI";
  std::filesystem::copy_file(test::EyeClip("eye_right30.avi", 30, "25", true, false), path,
                             std::filesystem::copy_options::overwrite_existing);
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);  // the space as %20
  EXPECT_TRUE(LoadDND(std::string(uri) + "\r\n", 2));
  g_free(uri);
  ASSERT_TRUE(host.messages.empty()) << host.messages[0];
  EXPECT_TRUE(Video().IsVideoOpen(VIDEO_RIGHT));
  EXPECT_FALSE(Video().IsVideoOpen(VIDEO_LEFT));
  EXPECT_EQ(Entry("txtRight"), path);
  EXPECT_EQ(Px(Main().right, 10, 10, 0), 255 - 20);
  MoveSlider("sclTimeRight", 4);
  EXPECT_EQ(FrameOf(Main().right), 4);
}

TEST_F(VideoPanes, CancellingTheChooserLeavesNoVideoOpen) {
  Answer(test::SideBySideClip(false));
  SetModalHook([](GtkWidget* w) {
    gtk_widget_show(w);
    Click("cmdPCancel");
  });
  RunCommand("Open 3D Video", "Open 3D Video");
  EXPECT_FALSE(Video().IsVideoOpen(VIDEO_3D));
  EXPECT_EQ(Video().State().stereoVideoMode, 0);
  EXPECT_FALSE(gtk_widget_get_visible(Widget("boxSliders")));
  EXPECT_EQ(Entry("txtLeft"), "Open a file");
}

// Play steps until Stop; closing the preview while playing does nothing.
TEST_F(VideoPanes, PlayRunsUntilStopAndHoldsThePreviewOpen) {
  OpenPair(30);
  ShowPreviewSave();
  // Polled from the play loop's own event pumping; a loop that never gets
  // to frame 3 is stopped all the same (after ~10 s) and fails below.
  static int ticks, polls;
  ticks = polls = 0;
  g_timeout_add(5, [](gpointer) -> gboolean {
    if (Main().leftPosition < 3 && ++polls < 2000) return TRUE;
    if (++ticks == 1) Click("cmdPSClose");
    if (ticks == 2) Click("cmdStop");
    return ticks < 2;
  }, nullptr);
  Click("cmdPlay");
  EXPECT_EQ(ticks, 2);
  EXPECT_TRUE(gtk_widget_get_visible(Widget("frmPreview3DSave")));
  EXPECT_GE(Main().leftPosition, 3);
  EXPECT_EQ(Main().rightPosition, Main().leftPosition);
  EXPECT_EQ(FrameOf(Main().left), static_cast<int>(Main().leftPosition));
  Click("cmdPSClose");
  EXPECT_FALSE(gtk_widget_get_visible(Widget("frmPreview3DSave")));
}

TEST_F(VideoPanes, AnImageListIsBrowsedLikeFrames) {
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    // Side by side, left eye red 40 i + 10, right eye red 40 i + 20.
    Image pic = test::MakeImage(32, 16, 3, [i](int x, int, int c) {
      return static_cast<uint8_t>(c == 0 ? 40 * i + (x < 16 ? 10 : 20) : 0);
    });
    files.push_back(SavePng(pic, test::TempDir() + "/list" + std::to_string(i) + ".png"));
  }
  FileDialogRequest choose;
  choose.paths = files;
  answers.push_back(choose);
  AcceptChooser(kParallel);
  RunCommand("Open Multiple 3D Images", "Open Multiple 3D Images");
  ASSERT_TRUE(host.messages.empty()) << host.messages[0];
  ASSERT_EQ(Video().State().sequenceMode, 1);
  EXPECT_EQ(Video().GetVideoLength(VIDEO_LEFT), 3);
  EXPECT_EQ(gtk_adjustment_get_upper(gtk_range_get_adjustment(GTK_RANGE(Widget("sclTimeLeft")))), 2);
  EXPECT_TRUE(gtk_widget_get_visible(Widget("boxSliders")));
  EXPECT_EQ(Entry("txtLeft"), files[0]);
  EXPECT_EQ(Px(Main().left, 0, 0, 0), 10);

  for (int i : {2, 1, 2, 0}) {
    MoveSlider("sclTimeLeft", i);
    EXPECT_EQ(Px(Main().left, 0, 0, 0), 40 * i + 10) << i;
    EXPECT_EQ(Px(Main().right, 0, 0, 0), 40 * i + 20) << i;
    EXPECT_EQ(Entry("txtLeft"), files[i]);
    EXPECT_EQ(Entry("txtRight"), files[i]);
  }
  // Refused steps before the first and past the last entry change nothing.
  EXPECT_FALSE(StepBoth(-1));
  EXPECT_EQ(Main().leftPosition, 0);
  EXPECT_TRUE(StepBoth(1));
  EXPECT_EQ(Px(Main().left, 0, 0, 0), 50);
  EXPECT_TRUE(StepBoth(1));
  EXPECT_FALSE(StepBoth(1));
  EXPECT_EQ(Main().leftPosition, 2);
  EXPECT_EQ(Px(Main().left, 0, 0, 0), 90);
  EXPECT_EQ(SliderValue("sclTimeLeft"), 2);
  // Opening a 2D picture leaves the list.
  Answer(files[1]);
  Click("tlbLoad1");
  EXPECT_EQ(Video().State().sequenceMode, 0);
  EXPECT_FALSE(gtk_widget_get_visible(Widget("boxSliders")));
}

}  // namespace
}  // namespace vist
