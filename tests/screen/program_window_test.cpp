// The program with the real OpenGL window: GTK and the window share the X
// server from two threads.
#include <gtest/gtest.h>

#include "app/display.h"
#include "app/gui_fixture.h"
#include "app/main_state.h"
#include "stereo/catalogue.h"

namespace vist {
namespace {

using ProgramWindow = test::Gui;

TEST_F(ProgramWindow, TheRealWindowAnswersTheViewerBesideTheToolkit) {
  if (test::RunCommand("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  StartDisplay(nullptr);
  AppDisplay().pollMs = 20;
  test::LogCapture log;
  ASSERT_EQ(test::RunCommand("(sleep 0.8; xdotool mousemove 640 500 key Escape) >/dev/null 2>&1 &"), 0);
  // What the Display menu runs, with a time limit should the key be lost.
  EXPECT_EQ(ShowPairUntilEvent(AppDisplay(), Main().right, Main().left, kAboveBelow, 8000), kEventEscape);
  EXPECT_TRUE(log.Contains("Successful init OpenGL\n")) << log.text;
  EXPECT_TRUE(host.messages.empty());
  EXPECT_FALSE(AppDisplay().IsOpen());
  // The toolkit goes on drawing its own windows.
  Settle();
  EXPECT_TRUE(gtk_widget_get_visible(Widget("frmMain")));
}

}  // namespace
}  // namespace vist
