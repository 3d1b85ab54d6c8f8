// The installed program, as a person gets it: `cmake --install` of this build
// into a temporary prefix, then the installed programs run from another
// folder (they find their libraries and data folder from where they sit, never
// from the build tree), and the desktop files checked with the desktop's own
// validators where they are installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "cli/command.h"
#include "support/fixtures.h"

namespace vist {
namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Have(const char* tool) { return test::RunCommand(std::string("command -v ") + tool + " >/dev/null") == 0; }

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    root = test::TempDir();
    prefix = root + "/prefix";
    elsewhere = root + "/elsewhere";
    home = root + "/home";
    fs::create_directories(elsewhere);
    fs::create_directories(home);
    // The help's window pictures are another test's work.
    std::string out;
    int rc = test::RunCommand("VISTEREON_NO_HELP_SCREENS=1 cmake --install " + Quote(VIST_BUILD_DIR) +
                                  " --prefix " + Quote(prefix),
                              &out);
    ASSERT_EQ(rc, 0) << out;
  }

  // Runs `command` in the folder that is neither the build tree nor the
  // prefix, with a home of its own so nothing of the person's is touched.
  int Run(const std::string& command, std::string* out = nullptr) {
    return test::RunCommand("cd " + Quote(elsewhere) + " && env -u LD_LIBRARY_PATH HOME=" + Quote(home) +
                                " XDG_CONFIG_HOME=" + Quote(home + "/.config") + " XDG_CACHE_HOME=" +
                                Quote(home + "/.cache") + " " + command,
                            out);
  }

  std::string Bin(const char* program) const { return prefix + "/bin/" + program; }

  std::string root, prefix, elsewhere, home;
};

// The programs and the libraries they load by name land where the programs'
// run path looks, and the CLI works from any folder.
TEST_F(Installed, CliRunsFromAnotherFolderWithItsLibraries) {
  // Every library the build made beside the programs is one they load by name.
  int libraries = 0;
  for (const auto& e : fs::directory_iterator(VIST_BUILD_DIR))
    if (e.path().extension() == ".so") {
      ++libraries;
      EXPECT_TRUE(fs::is_regular_file(prefix + "/lib/vistereon/" + e.path().filename().string())) << e.path();
    }
  EXPECT_GE(libraries, 3);
  for (const char* f : {"bin/vistereon", "bin/vistereon-cli", "include/vistereon/ravelin/ravelin.h", "include/vistereon/platform/media_types.h",
                        "share/vistereon/graphics/vistereon.builder", "share/vistereon/help/index.html",
                        "share/vistereon/help/first-steps.html", "share/vistereon/help/windows.html"})
    EXPECT_TRUE(fs::is_regular_file(prefix + "/" + f)) << f;

  for (const char* program : {"vistereon", "vistereon-cli"}) {
    std::string dyn;
    ASSERT_EQ(test::RunCommand("readelf -d " + Quote(Bin(program)), &dyn), 0) << dyn;
    EXPECT_NE(dyn.find("[$ORIGIN/../lib/vistereon]"), std::string::npos) << program << ":\n" << dyn;
    EXPECT_EQ(dyn.find(VIST_BUILD_DIR), std::string::npos) << program << " still points into the build tree";
  }

  std::string out;
  ASSERT_EQ(Run(Quote(Bin("vistereon-cli")) + " formats", &out), 0) << out;
  EXPECT_NE(out.find(" 0  Parallel"), std::string::npos) << out;
  EXPECT_NE(out.find("37  "), std::string::npos) << out;
  ASSERT_EQ(Run(Quote(Bin("vistereon-cli")) + " --version", &out), 0) << out;
  EXPECT_EQ(out, "vistereon-cli " VISTEREON_VERSION "\n");

  // A real piece of work with the installed core: a camera pair into an
  // anaglyph (where the shared test data is at hand).
  const std::string left = test::TestDataPath("real/cones_left.png"), right = test::TestDataPath("real/cones_right.png");
  if (left.empty() || right.empty()) {
    std::printf("shared test data absent: the camera pair is not combined\n");
  } else {
    ASSERT_EQ(Run(Quote(Bin("vistereon-cli")) + " combine " + Quote(left) + " " + Quote(right) +
                      " anaglyph.png --to colour-anaglyph",
                  &out),
              0)
        << out;
    EXPECT_TRUE(fs::is_regular_file(elsewhere + "/anaglyph.png"));
  }

  // The AV writer library, loaded by name through the run path.
  EXPECT_EQ(Run(Quote(Bin("vistereon-cli")) + " encoders", &out), 0) << out;
}

// The installed program starts under the test's X display from another
// folder, finds its data folder under the prefix, and quits as asked.
TEST_F(Installed, GuiStartsFromAnotherFolderAndFindsItsData) {
  ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs a display (run under xvfb-run)";
  const std::string log = root + "/gui.log";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(elsewhere.c_str()) != 0) _exit(126);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    unsetenv("LD_LIBRARY_PATH");
    FILE* f = freopen(log.c_str(), "w", stdout);
    if (f == nullptr || dup2(fileno(stdout), 2) < 0) _exit(126);
    execl(Bin("vistereon").c_str(), "vistereon", "debug", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Started: its main window is on the display.
  const std::string find =
      "xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name '^Vistereon$' >/dev/null 2>&1";
  bool shown = false;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!shown && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    shown = test::RunCommand(find) == 0;
  }
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "did not quit on SIGTERM:\n" << ReadText(log);
  }
  const std::string text = ReadText(log);
  EXPECT_TRUE(shown) << text;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  std::string data = fs::canonical(prefix + "/share/vistereon").string();
  EXPECT_NE(text.find(", Output: " + data + "\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("cannot load"), std::string::npos) << text;
  // Quitting wrote its settings into the (temporary) documents folder.
  EXPECT_TRUE(fs::is_regular_file(home + "/config.dat")) << text;
}

// The desktop entry, the metainfo, the MIME types, the icons, the man pages
// and the shell completion, each checked by the tool that reads it.
TEST_F(Installed, DesktopFilesManPagesAndCompletion) {
  const std::string share = prefix + "/share";
  const std::string desktop = share + "/applications/org.vistereon.Vistereon.desktop";
  const std::string metainfo = share + "/metainfo/org.vistereon.Vistereon.metainfo.xml";
  ASSERT_TRUE(fs::is_regular_file(desktop));
  ASSERT_TRUE(fs::is_regular_file(metainfo));
  ASSERT_TRUE(fs::is_regular_file(share + "/mime/packages/vistereon.xml"));
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    std::string icon = share + "/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/vistereon.png";
    std::string out;
    ASSERT_EQ(test::RunCommand("identify -format '%w %h' " + Quote(icon), &out), 0) << icon << out;
    EXPECT_EQ(out, std::to_string(size) + " " + std::to_string(size)) << icon;
  }

  // "Open with": every type the entry claims is one the desktop knows, the
  // stereo types from our own MIME package.
  const std::string entry = ReadText(desktop);
  for (const char* type : {"image/jpeg", "image/png", "image/x-mpo", "image/x-jps", "video/mp4", "video/x-msvideo"})
    EXPECT_NE(entry.find(std::string(type) + ";"), std::string::npos) << type;
  const std::string mime = ReadText(share + "/mime/packages/vistereon.xml");
  for (const char* glob : {"*.mpo", "*.jps", "*.bms"}) EXPECT_NE(mime.find(glob), std::string::npos) << glob;

  std::string out;
  if (Have("desktop-file-validate")) {
    EXPECT_EQ(test::RunCommand("desktop-file-validate " + Quote(desktop), &out), 0) << out;
    EXPECT_EQ(out.find("error:"), std::string::npos) << out;
  }
  if (Have("appstreamcli")) {
    EXPECT_EQ(test::RunCommand("appstreamcli validate --no-net " + Quote(metainfo), &out), 0) << out;
  }
  if (Have("update-mime-database")) {
    fs::create_directories(root + "/mime/packages");
    fs::copy_file(share + "/mime/packages/vistereon.xml", root + "/mime/packages/vistereon.xml");
    EXPECT_EQ(test::RunCommand("update-mime-database " + Quote(root + "/mime"), &out), 0) << out;
    EXPECT_NE(ReadText(root + "/mime/globs").find("image/x-mpo:*.mpo"), std::string::npos);
  }

  // The man page holds every command of the tool (it is made from its help).
  const std::string man = share + "/man/man1/vistereon-cli.1";
  ASSERT_TRUE(fs::is_regular_file(man));
  ASSERT_TRUE(fs::is_regular_file(share + "/man/man1/vistereon.1"));
  if (Have("man")) {
    ASSERT_EQ(test::RunCommand("MANWIDTH=200 man -l " + Quote(man) + " | col -b", &out), 0) << out;
    for (const cli::Command& c : cli::Commands())
      EXPECT_NE(out.find(std::string("vistereon-cli ") + c.name + " "), std::string::npos) << c.name;
    EXPECT_NE(out.find("EXIT STATUS"), std::string::npos);
  }

  // Completion, as bash asks for it: COMP_WORDS up to the word being typed.
  const std::string completion = share + "/bash-completion/completions/vistereon-cli";
  ASSERT_TRUE(fs::is_regular_file(completion));
  auto complete = [&](const std::string& line) {
    std::string script = "source " + Quote(completion) + "; COMP_WORDS=(" + line + "); COMP_CWORD=$((${#COMP_WORDS[@]}-1)); " +
                         "_vistereon_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
    std::string words;
    EXPECT_EQ(Run("bash -c " + Quote(script), &words), 0) << line << "\n" << words;
    std::set<std::string> set;
    std::istringstream in(words);
    for (std::string w; std::getline(in, w);)
      if (!w.empty()) set.insert(w);
    return set;
  };
  std::set<std::string> firsts = complete("vistereon-cli ''");
  for (const cli::Command& c : cli::Commands()) {
    std::string name = c.name, first = name.substr(0, name.find(' '));
    EXPECT_TRUE(firsts.count(first)) << first;
    if (name.find(' ') == std::string::npos) continue;
    EXPECT_TRUE(complete("vistereon-cli " + first + " ''").count(name.substr(name.find(' ') + 1))) << name;
  }
  EXPECT_EQ(complete("vistereon-cli combine l.jpg r.jpg out.jpg --to colour-an"),
            std::set<std::string>{"colour-anaglyph"});
  EXPECT_EQ(complete("vistereon-cli convert in.jpg out.jpg --from above"), std::set<std::string>{"above-below"});
  EXPECT_EQ(complete("vistereon-cli combine l.jpg r.jpg out.jpg --type j"), (std::set<std::string>{"jpg", "jps"}));
  // Display types only where the option takes them.
  EXPECT_EQ(complete("vistereon-cli show l.jpg r.jpg --on io-g"), std::set<std::string>{"io-glasses"});
  EXPECT_TRUE(complete("vistereon-cli convert in.jpg out.jpg --from io-g").empty());
  std::set<std::string> options = complete("vistereon-cli video convert --");
  for (const char* o : {"--from", "--to", "--encoder", "--audio", "--help"}) EXPECT_TRUE(options.count(o)) << o;
}

}  // namespace
}  // namespace vist
