// `vistereon-cli show` opening a real window under Xvfb.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>

#include "image/image.h"
#include "support/fixtures.h"

namespace vist {
namespace {

TEST(CliShowWindow, ShowsUntilTheTimeOrAKeyAndTellsWhatEndedIt) {
  const std::string dir = test::TempDir();
  const Image l = test::MakeTexture(96, 64, 31), r = test::MakeTexture(96, 64, 32);
  ASSERT_TRUE(gdk_pixbuf_save(l.Pixbuf(), (dir + "/l.png").c_str(), "png", nullptr, nullptr));
  ASSERT_TRUE(gdk_pixbuf_save(r.Pixbuf(), (dir + "/r.png").c_str(), "png", nullptr, nullptr));
  const std::string cli = std::string(VIST_BUILD_DIR) + "/vistereon-cli show " + dir + "/l.png " + dir + "/r.png ";

  std::string out;
  EXPECT_EQ(test::RunCommand(cli + "--on colour-anaglyph --seconds 0.3 --json", &out), 0) << out;
  EXPECT_NE(out.find("{\"event\": 0, \"name\": \"none\", \"timed_out\": true}"), std::string::npos) << out;

  // A key while the pair is up ends the view with its code. Without a window
  // manager the keyboard goes to the window under the pointer.
  if (test::RunCommand("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  // The key goes once the window is up (a busy machine may take seconds).
  ASSERT_EQ(test::RunCommand("(timeout 8 xdotool search --sync --onlyvisible --name 'Vistereon OpenGL'; sleep 0.3; "
                             "xdotool mousemove 20 20 key s) >/dev/null 2>&1 &"),
            0);
  EXPECT_EQ(test::RunCommand(cli + "--on 'Windowed eDimensional' --seconds 8", &out), 0) << out;
  EXPECT_NE(out.find("6 S key"), std::string::npos) << out;
}

TEST(CliShowPageFlipped, AViewNobodyEndsTimesOutOnTheLibrarysDisplay) {
  const std::string dir = test::TempDir();
  const Image l = test::MakeTexture(96, 64, 33), r = test::MakeTexture(96, 64, 34);
  ASSERT_TRUE(gdk_pixbuf_save(l.Pixbuf(), (dir + "/l.png").c_str(), "png", nullptr, nullptr));
  ASSERT_TRUE(gdk_pixbuf_save(r.Pixbuf(), (dir + "/r.png").c_str(), "png", nullptr, nullptr));
  std::string out;
  EXPECT_EQ(test::RunCommand(std::string(VIST_BUILD_DIR) + "/vistereon-cli show " + dir + "/l.png " + dir +
                                 "/r.png --on page-flipped --seconds 1 --verbose",
                             &out),
            0)
      << out;
  EXPECT_NE(out.find("DirectX DLL loaded correctly."), std::string::npos) << out;
  EXPECT_NE(out.find("0 none"), std::string::npos) << out;
}

}  // namespace
}  // namespace vist
