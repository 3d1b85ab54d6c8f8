// The player window frmVideoPlay1 under Xvfb, playing on the recording
// display: the menu entry, the file offered after a conversion, the
// visibility rule, refusals, and a played file whose stop time comes back.
#include <gtk/gtk.h>

#include "app/catalogue_combo.h"
#include "app/main_state.h"
#include "app/mainwindow.h"
#include "app/menus.h"
#include "gui_fixture.h"
#include "stereo/catalogue.h"
#include "video/vidtools.h"
#include "workflows/video_jobs.h"
#include "workflows/video_play.h"
#include "workflows/wclips.h"

namespace vist {
namespace {

using test::Gui;

bool Visible(const char* name) { return gtk_widget_get_visible(Widget(name)); }
std::string LabelText(const char* name) { return gtk_label_get_text(GTK_LABEL(Widget(name))); }
int Row(const char* combo) { return gtk_combo_box_get_active(GTK_COMBO_BOX(Widget(combo))); }

class PlayerWindow : public Gui {
 protected:
  void TearDown() override {
    LastOutputVideo() = RecentOutputVideo{};
    ResetPanes();
    Gui::TearDown();
  }
  void ShowPlayer() {
    gtk_menu_item_activate(GTK_MENU_ITEM(MenuItem("Player")));
    Settle();
    ASSERT_TRUE(Visible("frmVideoPlay1"));
  }
};

TEST_F(PlayerWindow, TheMenuOpensItAndItOffersTheLatestConversion) {
  ShowPlayer();
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(LabelText("lblInput1"), "Not Selected");
  EXPECT_EQ(LabelText("lblInputFormat1"), "Input: Select 3D Format");
  EXPECT_EQ(LabelText("lblDisplayFormat1"), "Display: Select 3D Format");
  // A file: choose buttons shown, the layout combo hidden; a DVD the other way.
  EXPECT_TRUE(Visible("cmdSelect1"));
  EXPECT_FALSE(Visible("cmbInput1"));
  EXPECT_FALSE(Visible("chkOverride1"));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Widget("optPlayDVD1")), TRUE);
  EXPECT_FALSE(Visible("cmdSelect1"));
  EXPECT_TRUE(Visible("cmbInput1"));
  EXPECT_EQ(LabelText("lblPlayFrom1"), "Start at title");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Widget("optPlayFile1")), TRUE);
  EXPECT_EQ(LabelText("lblPlayFrom1"), "Start at time (s)");
  // Nothing chosen: Play refuses.
  Click("cmdPlay1");
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], kPlayNoFile);
  EXPECT_TRUE(display.calls.empty());
  gtk_widget_hide(Widget("frmVideoPlay1"));

  // After a conversion the window offers its output with its layout.
  LastOutputVideo().lastOutputPath = "/tmp/made.avi";
  LastOutputVideo().lastOutputFormat = kAboveBelow;
  ShowPlayer();
  EXPECT_EQ(LabelText("lblInput1"), "/tmp/made.avi");
  EXPECT_EQ(Row("cmbInput1"), ComboPosOfID(kAboveBelow));
}

TEST_F(PlayerWindow, PlaysAChosenFileAndAKeyWritesTheReachedTime) {
  const std::string clip = test::SideBySideClip(true);
  ASSERT_FALSE(clip.empty());
  ShowPlayer();
  SetModalHook([](GtkWidget* w) {
    gtk_widget_show(w);
    gtk_combo_box_set_active(GTK_COMBO_BOX(Widget("cmbFormat")), ComboPosOfID(kParallel));
    Click("cmdPApply");
  });
  Answer(clip);
  Click("cmdSelect1");
  EXPECT_EQ(LabelText("lblInput1"), clip);
  EXPECT_EQ(Row("cmbInput1"), ComboPosOfID(kParallel));
  // The preview closed again: the window opens the file itself.
  EXPECT_FALSE(Video().IsVideoOpen(VIDEO_LEFT));
  gtk_entry_set_text(GTK_ENTRY(Widget("txtFromTime1")), "0");
  display.PressKey(27, 28);
  Click("cmdPlay1");
  EXPECT_TRUE(host.messages.empty()) << host.messages[0];
  ASSERT_FALSE(display.frames.empty());
  EXPECT_EQ(display.calls.back(), "close code=0");
  // Stopped in the clip's second second: the next Play resumes there.
  EXPECT_GE(display.frames.size(), 20u);
  EXPECT_EQ(Entry("txtFromTime1"), "1");
  EXPECT_FALSE(Video().IsVideoOpen(VIDEO_LEFT));
}

TEST_F(PlayerWindow, PlaysTheMainWindowsVideoAndLeavesItWherePlaybackStopped) {
  const std::string clip = test::SideBySideClip(false);
  ASSERT_FALSE(clip.empty());
  OpenOptions o;
  o.audioToCaller = 1;
  int32_t length = 0;
  char err[kVideoErrorSize] = {};
  ASSERT_TRUE(Video().OpenVideo(clip.c_str(), Main().load, VIDEO_3D, o, length, err)) << err;
  Video().SetVideoStereoFormat(kParallel);
  ASSERT_TRUE(GoToFrame(0, 25));  // 1 s in
  ShowPlayer();
  // Editing mode: nothing to choose, the start is the main window's position.
  EXPECT_FALSE(Visible("cmdSelect1"));
  EXPECT_FALSE(Visible("optPlayDVD1"));
  EXPECT_FALSE(Visible("cmbInput1"));
  EXPECT_EQ(Entry("txtFromTime1"), "1");
  display.PressKey(27, 10);
  Click("cmdPlay1");
  EXPECT_TRUE(host.messages.empty());
  ASSERT_GE(display.frames.size(), 5u);
  // The video stays open, and the panes moved to where playback stopped.
  EXPECT_TRUE(Video().IsVideoOpen(VIDEO_LEFT));
  EXPECT_GE(Main().leftPosition, 25 + 5);
  EXPECT_EQ(Entry("txtFromTime1"), std::to_string(static_cast<long>(Main().leftPosition) / 25));
}

}  // namespace
}  // namespace vist
