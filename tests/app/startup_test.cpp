#include "app/startup.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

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
    std::string bad = "";  // a word after the path that is neither a number nor a file
  };
  const Case cases[] = {
      {{}, false, false, false, "", 1},
      {{"debug"}, true, false, false, "", 1},
      {{"debug", "audio", "pic.jpg", "2"}, true, true, true, "/pic.jpg", 2},
      {{"pic.jpg"}, false, false, true, "/pic.jpg", 1},
      {{"audio", "debug"}, false, true, true, "/debug", 1},
      {{"pic.jpg", "abc"}, false, false, true, "/pic.jpg", 1, "abc"},  // never layout 0
      {{"pic.jpg", "2.5"}, false, false, true, "/pic.jpg", 1, "2.5"},
      {{"pic.jpg", "+4"}, false, false, true, "/pic.jpg", 4},
      {{"x.PRJ", "5", "ignored"}, false, false, true, "/x.PRJ", 5},
      {{"pic.jpg", "-3"}, false, false, true, "/pic.jpg", -3},
  };
  for (const Case& c : cases) {
    CommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.debug, c.debug);
    EXPECT_EQ(cl.allowAllCodecs, c.audio);
    EXPECT_EQ(cl.hasPath, c.hasPath);
    EXPECT_EQ(cl.format, c.format);
    EXPECT_EQ(cl.badFormat, c.bad);
    if (!c.bad.empty()) {
      EXPECT_FALSE(cl.hasFormat);
    }
    EXPECT_FALSE(cl.hasRightPath);  // none of the words names a file
    if (c.hasPath) {
      EXPECT_TRUE(std::filesystem::path(cl.path).is_absolute()) << cl.path;
      EXPECT_TRUE(cl.path.ends_with(c.pathEnd)) << cl.path;
    }
  }
}

TEST(CommandLineParse, AFileAfterThePathIsTheRightViewANumberStaysALayout) {
  std::string dir = test::TempDir();
  for (const char* name : {"/l.png", "/r.png", "/2"})
    ASSERT_TRUE(gdk_pixbuf_save(test::MakeTexture(4, 4).Pixbuf(), (dir + name).c_str(), "png", nullptr, nullptr));
  CommandLine pair = ParseCommandLine({"debug", dir + "/l.png", dir + "/r.png"});
  EXPECT_TRUE(pair.debug);
  EXPECT_EQ(pair.path, dir + "/l.png");
  EXPECT_TRUE(pair.hasRightPath);
  EXPECT_EQ(pair.rightPath, dir + "/r.png");
  EXPECT_FALSE(pair.hasFormat);
  // A word that reads as a number is the layout even when a file has that name.
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  CommandLine numbered = ParseCommandLine({"l.png", "2"});
  ASSERT_EQ(chdir(old), 0);
  EXPECT_FALSE(numbered.hasRightPath);
  EXPECT_TRUE(numbered.hasFormat);
  EXPECT_EQ(numbered.format, 2);
}

// The real program: what it prints and how it ends.
class ProgramProcess : public ::testing::Test {
 protected:
  static std::string Binary() { return std::string(VIST_BUILD_DIR) + "/vistereon"; }
};

TEST_F(ProgramProcess, HelpAndVersionPrintAndExitWithoutADisplay) {
  struct Case {
    const char* args;
    std::vector<std::string> expected;
  } cases[] = {
      {"--help", {"Usage: vistereon [debug] [audio] [FILE [LAYOUT | RIGHT-FILE]]", " 4  Colour Anaglyph", "--version"}},
      {"-h", {"Usage: vistereon"}},
      {"debug --help", {"Usage: vistereon"}},
      {"--version", {std::string("vistereon ") + VISTEREON_VERSION + "\n"}},
  };
  for (const Case& c : cases) {
    std::string out;
    // No display: a program that started its GUI would fail here.
    int status = test::RunCommand("env -u DISPLAY timeout 20 " + Binary() + " " + c.args, &out);
    EXPECT_EQ(status, 0) << c.args << ": " << out;
    for (const std::string& e : c.expected) EXPECT_NE(out.find(e), std::string::npos) << c.args << ": " << out;
    EXPECT_EQ(out.find("Passed in"), std::string::npos) << c.args;
  }
}

// Started in debug mode (the log comes to a pipe), stopped by a signal once
// its window is up: it leaves the way File > Quit does, with status 0 and
// its configuration written to the documents folder. Also
// while a message box waits for a person (a project file given at start-up).
TEST_F(ProgramProcess, TerminationSignalsQuitThroughTheMainLoop) {
  struct Case {
    int sig;
    const char* file;   // a second argument, or null
    const char* ready;  // the log line after which the signal is sent
  } cases[] = {
      {SIGTERM, nullptr, "Bar max position"},
      {SIGINT, nullptr, "Bar max position"},
      {SIGTERM, "/no/such/plan.prj", "Unable to open project file"},
  };
  for (const Case& c : cases) {
    const int sig = c.sig;
    std::string bin = Binary();
    gchar* argv[] = {bin.data(), const_cast<gchar*>("debug"), const_cast<gchar*>(c.file), nullptr};
    // A home of its own: the configuration it writes at quit lands there
    // (the documents folder falls back to the home folder).
    const std::string home = test::TempDir();
    gchar** env = g_get_environ();
    env = g_environ_setenv(env, "HOME", home.c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CONFIG_HOME", (home + "/.config").c_str(), TRUE);
    GPid pid = 0;
    gint out = -1;
    GError* err = nullptr;
    const bool spawned = g_spawn_async_with_pipes(nullptr, argv, env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                                  &pid, nullptr, &out, nullptr, &err);
    g_strfreev(env);
    ASSERT_TRUE(spawned) << (err ? err->message : "");
    std::string log;
    auto readSome = [&](int ms) {
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, ms) <= 0) return false;
      char buf[4096];
      ssize_t n = read(out, buf, sizeof buf);
      if (n > 0) log.append(buf, static_cast<size_t>(n));
      return n > 0;
    };
    // Start-up has fitted the splash pair into the panes, or shows its message.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (log.find(c.ready) == std::string::npos && std::chrono::steady_clock::now() < deadline) readSome(200);
    ASSERT_NE(log.find(c.ready), std::string::npos) << log;
    ASSERT_EQ(kill(pid, sig), 0);
    int status = 0;
    pid_t done = 0;
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) readSome(100);
    if (done == 0) {  // still running: the signal was ignored
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "signal " << sig << " did not end the program";
    } else {
      while (readSome(100)) {
      }
      EXPECT_TRUE(WIFEXITED(status)) << "signal " << sig << " killed it instead of ending it";
      if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
      }
      EXPECT_NE(log.find("Going down.\n"), std::string::npos) << log;
      // The whole configuration, written on the way out.
      EXPECT_NE(log.find("Config setting 5 written: 0\n"), std::string::npos) << log;
      std::error_code ec;
      // Ten integers, an empty input folder, the documents folder as the output folder, 28 flags.
      EXPECT_EQ(std::filesystem::file_size(home + "/config.dat", ec), 4u * 10 + 1 + (home.size() + 1) + 28) << log;
    }
    close(out);
    g_spawn_close_pid(pid);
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

TEST_F(Startup, TwoPicturesOpenAsTheLeftAndTheRightView) {
  std::string dir = test::TempDir();
  Image l = test::MakeTexture(48, 30, 4), r = test::MakeTexture(48, 30, 5);
  for (auto [img, name] : {std::pair{&l, "/left.png"}, std::pair{&r, "/right.png"}})
    ASSERT_TRUE(gdk_pixbuf_save(img->Pixbuf(), (dir + name).c_str(), "png", nullptr, nullptr));
  ASSERT_TRUE(Start({dir + "/left.png", dir + "/right.png"}));
  EXPECT_TRUE(test::SameBytes(Main().left, l));
  EXPECT_TRUE(test::SameBytes(Main().right, r));
  EXPECT_EQ(gtk_entry_get_text(GTK_ENTRY(Widget("txtLeft"))), dir + "/left.png");
  EXPECT_EQ(gtk_entry_get_text(GTK_ENTRY(Widget("txtRight"))), dir + "/right.png");
  EXPECT_TRUE(host_.messages.empty());

  // A right view that is no picture leaves the splash pair whole.
  std::ofstream(dir + "/notes.txt") << "not a picture";
  ASSERT_TRUE(Start({dir + "/left.png", dir + "/notes.txt"}));
  ExpectSplashHalves();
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
