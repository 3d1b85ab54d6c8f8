#include "app/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "image/imagefile.h"
#include "app/main_state.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::FakeHost;
using test::LogCapture;

class Startup : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test::EnsureGtk()) << "needs a display (run under xvfb-run)"; }

  // Start-up without changing folder (the tests run in the build folder,
  // which holds graphics/) and without redirecting the log.
  bool Start(const std::vector<std::string>& args) {
    StartupOptions o;
    o.enterDataFolder = false;
    o.applyConsole = false;
    o.host = &host_;
    return StartProgram(args, o);
  }

  static void ExpectSplashHalves() {
    Image splash;
    ASSERT_TRUE(LoadImage("./graphics/splash-am.jpg", splash));
    int c = splash.Width() / 2;
    Image l, r;
    ASSERT_TRUE(Image::CopyFromImagePart(splash, l, c, splash.Height(), 0, 0));
    ASSERT_TRUE(Image::CopyFromImagePart(splash, r, c, splash.Height(), c, 0));
    EXPECT_TRUE(test::SameBytes(Main().left, l));
    EXPECT_TRUE(test::SameBytes(Main().right, r));
  }

  FakeHost host_;
};

TEST(CommandLineParse, FollowsTheFixedOrder) {
  struct Case {
    std::vector<std::string> args;
    bool debug, audio, hasPath;
    std::string pathEnd;
    long format;
  };
  const Case cases[] = {
      {{}, false, false, false, "", 1},
      {{"debug"}, true, false, false, "", 1},
      {{"debug", "audio", "pic.jpg", "2"}, true, true, true, "/pic.jpg", 2},
      {{"pic.jpg"}, false, false, true, "/pic.jpg", 1},
      {{"audio", "debug"}, false, true, true, "/debug", 1},
      {{"pic.jpg", "abc"}, false, false, true, "/pic.jpg", 0},
      {{"x.PRJ", "5", "ignored"}, false, false, true, "/x.PRJ", 5},
  };
  for (const Case& c : cases) {
    CommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.debug, c.debug);
    EXPECT_EQ(cl.allowAllCodecs, c.audio);
    EXPECT_EQ(cl.hasPath, c.hasPath);
    EXPECT_EQ(cl.format, c.format);
    if (c.hasPath) {
      EXPECT_TRUE(std::filesystem::path(cl.path).is_absolute()) << cl.path;
      EXPECT_TRUE(cl.path.ends_with(c.pathEnd)) << cl.path;
    }
  }
}

TEST_F(Startup, NoArgumentsShowsSplashHalves) {
  ASSERT_TRUE(Start({}));
  ExpectSplashHalves();
  EXPECT_FALSE(LastCommandLine().debug);  // the console gets hidden
  GtkWidget* entry = Widget("txtLeft");
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "Open a file");
  for (const char* name : kWindowTable) EXPECT_NE(WindowHandle(name), nullptr) << name;
  for (const char* name : {"imgLeft", "imgRight", "viewport1", "viewport2", "hpaned1", "spinbutton1", "chkZoomOut",
                           "cmdFit", "lblBestFit", "boxSliders", "sclTimeLeft", "sclTimeRight", "chkLockLR",
                           "menubar1", "tlbSave1", "tlbLoad2", "tlbAdjustments"})
    EXPECT_NE(Widget(name), nullptr) << name;
}

TEST_F(Startup, DebugKeepsConsoleAndOpensNothingElse) {
  LogCapture log;
  ASSERT_TRUE(Start({"debug"}));
  EXPECT_TRUE(LastCommandLine().debug);
  EXPECT_FALSE(log.Contains("Passed in"));
  ExpectSplashHalves();
}

TEST_F(Startup, AudioThenDebugTakesDebugAsPath) {
  LogCapture log;
  ASSERT_TRUE(Start({"audio", "debug"}));
  EXPECT_FALSE(LastCommandLine().debug);
  EXPECT_TRUE(AllowAllCodecsRequested());
  EXPECT_TRUE(log.Contains("Passed in "));
  EXPECT_TRUE(log.Contains("/debug.\n"));
  EXPECT_TRUE(log.Contains("Unable to open file"));
  ExpectSplashHalves();  // the panes keep the splash
}

TEST_F(Startup, RelativePathOpensTheFileTheUserMeant) {
  // A parallel pair written next to the test, named relative to the start folder.
  std::string dir = test::TempDir();
  Image pair = test::MakeTexture(64, 32);
  ASSERT_TRUE(gdk_pixbuf_save(pair.Pixbuf(), (dir + "/pair.png").c_str(), "png", nullptr, nullptr));
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  CommandLine cl = ParseCommandLine({"pair.png", "0"});
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(cl.path, dir + "/pair.png");
  ASSERT_TRUE(Start({cl.path, "0"}));
  Image left;
  ASSERT_TRUE(Image::CopyFromImagePart(pair, left, 32, 32, 0, 0));
  EXPECT_TRUE(test::SameBytes(Main().left, left));
}

TEST_F(Startup, MissingBuilderShowsMessageOnly) {
  std::string dir = test::TempDir();
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  FakeHost host;
  LogCapture log;
  bool ok = LoadBuilder();
  ASSERT_EQ(chdir(old), 0);
  EXPECT_FALSE(ok);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "Missing key files. Please re-install this program.");
  EXPECT_TRUE(log.Contains("cannot load: " + dir + "/graphics/vistereon.builder\n"));
}

}  // namespace
}  // namespace vist
