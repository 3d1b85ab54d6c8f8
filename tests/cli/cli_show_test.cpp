// `vistereon-cli show`: the displays that cannot open and what the command
// refuses (the views that open a window are in tests/screen).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "image/image.h"
#include "support/fixtures.h"

namespace vist {
namespace {

// Runs the built command-line tool as a child process and checks its exit status and printed text.
// The fixture writes two small PNG pictures to a temporary folder, and each test adds options to
// their paths and passes the line to one helper. Status 1 stands for a command that failed while
// running, 2 for arguments it rejects.
struct Result {
  int status;
  std::string output;
};

// The env text is joined straight onto the tool's path, so it must end in a space, as "env -u
// DISPLAY " does.
Result Cli(const std::string& args, const std::string& env = "") {
  Result r;
  r.status = test::RunCommand(env + std::string(VIST_BUILD_DIR) + "/vistereon-cli " + args, &r.output);
  return r;
}

class CliShow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::TempDir();
    const Image l = test::MakeTexture(96, 64, 31), r = test::MakeTexture(96, 64, 32);
    ASSERT_TRUE(gdk_pixbuf_save(l.Pixbuf(), (dir + "/l.png").c_str(), "png", nullptr, nullptr));
    ASSERT_TRUE(gdk_pixbuf_save(r.Pixbuf(), (dir + "/r.png").c_str(), "png", nullptr, nullptr));
    pair = dir + "/l.png " + dir + "/r.png";
  }
  std::string dir, pair;
};

TEST_F(CliShow, DisplaysThatCannotOpenFailWithTheirReason) {
  struct Case {
    const char* args;
    const char* env;
    std::string error;
  };
  // The first case inherits this process's DISPLAY, so its expected reason is chosen at run time;
  // the other two unset it and expect the same error everywhere.
  const Case cases[] = {
      // Mesa under Xvfb has no quad-buffered visual.
      {"--on 'Quadbuffered OpenGL'", "",
       std::getenv("DISPLAY") ? "error: Unable to open display window: the OpenGL driver offers no quad-buffered "
                                "stereo window\n"
                              : "error: Unable to open display window: no X display (DISPLAY is empty)\n"},
      {"--on page-flipped", "env -u DISPLAY ",
       "error: Unable to open display window: no X display (DISPLAY is empty)\n"},
      {"--on 1", "env -u DISPLAY ", "error: Unable to open display window: no X display (DISPLAY is empty)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Cli("show " + pair + " " + c.args + " --seconds 2", c.env);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.error), std::string::npos) << r.output;
  }
}

TEST_F(CliShow, RefusesWhatItCannotRead) {
  // No --on at all, an unknown display number, then durations that are zero, negative, not a
  // number or too large.
  const char* usage[] = {"--seconds 1", "--on 99", "--on parallel --seconds 0", "--on parallel --seconds -2",
                         "--on parallel --seconds soon", "--on parallel --seconds 1e9"};
  for (const char* args : usage) EXPECT_EQ(Cli("show " + pair + " " + args).status, 2) << args;
  EXPECT_EQ(Cli("show " + dir + "/l.png --on parallel").status, 2);
  // The arguments are well formed, so this is status 1. A display that fails to open gives 1 too,
  // hence the check for the file's name.
  const Result missing = Cli("show " + dir + "/none.png " + dir + "/r.png --on parallel --seconds 1");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("none.png"), std::string::npos) << missing.output;
}

}  // namespace
}  // namespace vist
