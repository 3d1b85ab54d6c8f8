// The 2D-to-3D video windows frmVideoToStereo6 and frmVideoToStereoMan11
// under Xvfb, reached through the Video menu and driven through their
// widgets; outputs are read back with ffprobe / ffmpeg.
#include <gtk/gtk.h>

#include <filesystem>

#include "app/catalogue_combo.h"
#include "app/main_state.h"
#include "app/mainwindow.h"
#include "app/menus.h"
#include "app/to3d_windows.h"
#include "gui_fixture.h"
#include "stereo/catalogue.h"
#include "video/vidtools.h"
#include "workflows/video_to3d.h"
#include "workflows/wclips.h"

namespace vist {
namespace {

using test::Gui;

constexpr int kLosslessEntry = 3;  // entry of the save-video dialog
// Both menu entries give this same text, and the test compares it whole, so a change of wording in
// the program must be made here too.
constexpr const char* kNeedsVideo =
    "You must have a 2D video open in the left pane to use this function. Use the 'Open 2D Video' button.";

bool Visible(const char* name) { return gtk_widget_get_visible(Widget(name)); }
bool Ticked(const char* name) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Widget(name))); }
void Tick(const char* name, bool on) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Widget(name)), on); }
double Value(const char* name) { return gtk_range_get_value(GTK_RANGE(Widget(name))); }
std::string Label(const char* name) { return gtk_label_get_text(GTK_LABEL(Widget(name))); }
void Menu(const char* label) { gtk_menu_item_activate(GTK_MENU_ITEM(MenuItem(label))); }

// The tests share one pattern: open a clip in the left slot, open a window from the menu, set its
// widgets, click, then check the host's messages, the job state and the output file.
class To3DWindows : public Gui {
 protected:
  // The open videos and the panes are reached through global accessors and outlive the fixture. A
  // left video still open here would let the menu entries work in a later test that expects them
  // to refuse.
  void TearDown() override {
    Video().CloseAllVideos();
    ResetPanes();
    Gui::TearDown();
  }
  // A 2D clip in the left slot, as "Open 2D Video" leaves it.
  void OpenLeft() {
    // 30 frames of a side-by-side test pattern, taken as a 2D video.
    clip = test::EyeClip("to3d_gui.avi", 30, "25", false, false);
    // An ASSERT in a helper returns from the helper only. The calling test runs on, so later
    // failures there may merely follow from a clip that did not open.
    ASSERT_FALSE(clip.empty());
    Image first;
    char err[kVideoErrorSize] = {};
    int32_t length = 0;
    ASSERT_TRUE(Video().OpenVideoForProcessing(length, clip.c_str(), first, VIDEO_LEFT, err)) << err;
  }
  std::string clip;
};

TEST_F(To3DWindows, MenuEntriesNeedALeftVideoThenShowTheirWindowsAsTheyStart) {
  Menu("2D to 3D (Auto)");
  Menu("2D to 3D (Manual)");
  // One refusal per entry, in the order chosen; neither window may appear alongside its message.
  EXPECT_EQ(host.messages, (std::vector<std::string>{kNeedsVideo, kNeedsVideo}));
  EXPECT_FALSE(Visible("frmVideoToStereo6"));
  EXPECT_FALSE(Visible("frmVideoToStereoMan11"));

  OpenLeft();
  // Messages pile up in the host, so they are cleared before each step that compares the whole
  // list.
  host.messages.clear();
  Menu("2D to 3D (Auto)");
  EXPECT_TRUE(host.messages.empty());
  ASSERT_TRUE(Visible("frmVideoToStereo6"));
  EXPECT_EQ(Label("lblOutput6"), "Not Selected");
  EXPECT_EQ(IDToComboPos(gtk_combo_box_get_active(GTK_COMBO_BOX(Widget("cmbOutput6")))), 0);
  EXPECT_DOUBLE_EQ(Value("sclDepth6"), 0.5);
  EXPECT_DOUBLE_EQ(Value("sclPostProcess6"), 4);
  EXPECT_TRUE(Ticked("chkAudio6"));
  Click("cmdClose6");
  EXPECT_FALSE(Visible("frmVideoToStereo6"));

  Menu("2D to 3D (Manual)");
  ASSERT_TRUE(Visible("frmVideoToStereoMan11"));
  EXPECT_EQ(Label("lblOutput11"), "Not Selected");
  EXPECT_EQ(Entry("txtEditor11"), "gimp");
  EXPECT_DOUBLE_EQ(Value("sclDepth11"), 1.0);
  EXPECT_FALSE(Visible("chkTransparent11"));
  // The box is ticked and then unticked because the window must follow both changes, not only the
  // first.
  Tick("chkEditAll11", true);
  EXPECT_TRUE(Visible("chkTransparent11"));
  Tick("chkEditAll11", false);
  EXPECT_FALSE(Visible("chkTransparent11"));
  Tick("chkDepthMap11", true);
  // With a depth map ticked the depth slider and its labels go away; unticking must bring back all
  // four.
  for (const char* w : {"sclDepth11", "label40", "label41", "label42"}) EXPECT_FALSE(Visible(w)) << w;
  Tick("chkDepthMap11", false);
  for (const char* w : {"sclDepth11", "label40", "label41", "label42"}) EXPECT_TRUE(Visible(w)) << w;
  EXPECT_TRUE(Ticked("optInteractive11"));
  Click("optLoad11");
  EXPECT_TRUE(Ticked("optOffline11"));
  // Going back to interactive first makes the next check count: optLoad11 has already ticked
  // optOffline11, so without this step optSave11 could do nothing and still pass.
  Click("optInteractive11");
  Click("optSave11");
  EXPECT_TRUE(Ticked("optOffline11"));
  Click("cmdClose11");
  EXPECT_FALSE(Visible("frmVideoToStereoMan11"));
}

TEST_F(To3DWindows, AutoWindowRefusesThenConvertsWithTheModeChosen) {
  OpenLeft();
  Menu("2D to 3D (Auto)");
  // The refusals come first, while the window still has no output file; after one is chosen, a
  // colour map is asked for with none loaded.
  Click("cmdConvert6");
  EXPECT_EQ(host.messages, std::vector<std::string>{"Please select an output filename."});
  const std::string out = test::TempDir() + "/auto.avi";
  // The answer is set before the click, because the click itself opens the dialog that uses it.
  Answer(out, kLosslessEntry);
  Click("cmdOpenOutput6");
  EXPECT_EQ(Label("lblOutput6"), out);
  host.messages.clear();
  Tick("chkColourMap6", true);
  Click("cmdConvert6");
  // Unticked at once, or the real conversion below would be refused for the same reason.
  Tick("chkColourMap6", false);
  EXPECT_EQ(host.messages, std::vector<std::string>{"You must load a colour map in order to use one."});
  EXPECT_FALSE(std::filesystem::exists(out));

  host.messages.clear();
  // The slider starts at 4, so it is moved to 1 before the job is expected to report mode 1.
  gtk_range_set_value(GTK_RANGE(Widget("sclPostProcess6")), 1);
  Tick("chkProduceDMap6", true);
  Click("cmdConvert6");
  Tick("chkProduceDMap6", false);
  EXPECT_EQ(host.messages, std::vector<std::string>{"Processing complete."});
  EXPECT_EQ(AutoTo3DWindowJob().mode, 1);
  // The job can still be read after the run; processing back at 0 means it is idle again.
  EXPECT_EQ(AutoTo3DWindowJob().processing, 0);
  EXPECT_EQ(test::ProbeFrames(out), 30);
  // Silent source: asking for sound gives a video without it.
  EXPECT_EQ(test::ProbeStreams(out, "audio"), 0);
  // The option makes ffmpeg stop after one frame, which is enough to check the width; the frame
  // count was probed above.
  const std::vector<Image> frames = test::ReadFrames(out, "-frames:v 1");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Width(), 128);
}

// A save pass writes depth maps as well as the video. The first, depthmap_0.bmp, lands in the
// folder of the chosen output, and the video still has all 30 frames of the clip.
TEST_F(To3DWindows, ManualWindowSavePassWritesTheFirstKeyframe) {
  OpenLeft();
  Menu("2D to 3D (Manual)");
  const std::string dir = test::TempDir();
  Answer(dir + "/manual.avi", kLosslessEntry);
  Click("cmdOpenOutput11");
  host.messages.clear();
  // This must be chosen before converting, since the window starts in interactive mode.
  Click("optSave11");
  Click("cmdConvert11");
  EXPECT_EQ(host.messages, std::vector<std::string>{"Processing complete."});
  EXPECT_TRUE(std::filesystem::exists(dir + "/depthmap_0.bmp"));
  EXPECT_EQ(test::ProbeFrames(dir + "/manual.avi"), 30);
  EXPECT_EQ(KeyframeTo3DWindowJob().processing, 0);
}

}  // namespace
}  // namespace vist
