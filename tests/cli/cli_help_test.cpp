// The help of vistereon-cli: every command's, and that each help says what
// the command then does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stereo/catalogue.h"
#include "stereo/vuzix.h"
#include "support/fixtures.h"

namespace vist {
namespace {

struct Result {
  int status;
  std::string output;
};

Result Cli(const std::string& args) {
  Result r;
  r.status = test::RunCommand(std::string(VIST_BUILD_DIR) + "/vistereon-cli " + args, &r.output);
  return r;
}

int CountLinesStartingWith(const std::string& text, const std::string& start) {
  int n = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, start.size(), start) == 0) ++n;
    at = end + 1;
  }
  return n;
}

// The commands the tool lists in its own help.
std::vector<std::string> ListedCommands() {
  const Result r = Cli("--help");
  std::vector<std::string> names;
  const size_t from = r.output.find("Commands:\n"), to = r.output.find("\nGlobal options:");
  if (from == std::string::npos || to == std::string::npos) return names;
  for (size_t at = from + 10; at < to;) {
    const size_t end = r.output.find('\n', at);
    const std::string line = r.output.substr(at, end - at);
    // "  video convert    convert a ...": the name ends at the run of blanks.
    const size_t gap = line.find("  ", 2);
    if (line.size() > 2 && gap != std::string::npos) names.push_back(line.substr(2, gap - 2));
    at = end + 1;
  }
  return names;
}

// Every command's --help: printable text (a help read from freed memory
// shows as stray bytes, and the sanitizer run stops on the read itself),
// its usage line, and each option once.
TEST(CliHelp, EveryCommandPrintsItsOwnHelpOnce) {
  const std::vector<std::string> commands = ListedCommands();
  ASSERT_GE(commands.size(), 16u);
  for (const std::string& name : commands) {
    const Result r = Cli(name + " --help");
    EXPECT_EQ(r.status, 0) << name << "\n" << r.output;
    EXPECT_EQ(r.output.rfind("Usage: vistereon-cli " + name + " ", 0), 0u) << name << "\n" << r.output;
    for (unsigned char ch : r.output)
      if (ch != '\n' && (ch < 0x20 || ch > 0x7e)) {
        ADD_FAILURE() << name << ": byte " << int(ch) << " in\n" << r.output;
        break;
      }
    // Option lines ("  --name ..."): each name once.
    std::vector<std::string> options;
    for (size_t at = 0; at < r.output.size();) {
      size_t end = r.output.find('\n', at);
      if (end == std::string::npos) end = r.output.size();
      const std::string line = r.output.substr(at, end - at);
      if (line.rfind("  --", 0) == 0) options.push_back(line.substr(2, line.find(' ', 2) - 2));
      at = end + 1;
    }
    for (const char* common : {"--help", "--verbose", "--json", "--no-progress", "--no-clobber"})
      EXPECT_EQ(CountLinesStartingWith(r.output, std::string("  ") + common + " "), 1) << name << " " << common;
    for (const std::string& o : options)
      EXPECT_EQ(CountLinesStartingWith(r.output, "  " + o + " "), 1) << name << " " << o;
  }
  // The first word of two-word commands lists them.
  const Result video = Cli("video --help");
  EXPECT_EQ(video.status, 0) << video.output;
  EXPECT_EQ(video.output.find("unknown command"), std::string::npos) << video.output;
  int listed = 0;
  for (const std::string& name : commands) {
    if (name.rfind("video ", 0) == 0) {
      ++listed;
      EXPECT_NE(video.output.find(name), std::string::npos) << name;
    }
  }
  EXPECT_GE(listed, 3);
  const Result bare = Cli("video");
  EXPECT_EQ(bare.status, 2);
  EXPECT_NE(bare.output.find("video convert"), std::string::npos) << bare.output;
  EXPECT_EQ(Cli("video fly --help").status, 2);
}

// A FORMAT option's help says what its parser takes: display types are
// listed for the options that take them, and only those options take them.
TEST(CliHelp, FormatListsAreWhatTheOptionsTake) {
  const std::string display = std::to_string(kFirstDisplayType) + " " + NameOfID(kFirstDisplayType);
  struct Case {
    const char* command;
    bool listsDisplays;
  };
  for (const Case& c : {Case{"convert", true}, Case{"combine", true}, Case{"split", false},
                        Case{"video convert", false}, Case{"video join", false}}) {
    const Result r = Cli(std::string(c.command) + " --help");
    EXPECT_NE(r.output.find("27 " + NameOfID(27)), std::string::npos) << c.command;
    EXPECT_EQ(r.output.find(display) != std::string::npos, c.listsDisplays) << c.command << "\n" << r.output;
  }
  const std::string dir = test::TempDir();
  const std::string in = test::TestDataPath("real/cones_left.png");
  if (in.empty()) GTEST_SKIP() << "no test data folder";
  // convert: --to takes a display type, --from does not.
  EXPECT_EQ(Cli("convert " + in + " " + dir + "/o.png --from 0 --to 28").status, 0);
  const Result from = Cli("convert " + in + " " + dir + "/o.png --from 28 --to 0");
  EXPECT_EQ(from.status, 2);
  EXPECT_EQ(from.output.find(display), std::string::npos) << from.output;  // the list it prints is the layouts'
  EXPECT_EQ(Cli("video convert " + dir + "/in.avi " + dir + "/o.avi --from 0 --to 28").status, 2);
}

// linecode --help lists the codes, and every code listed is drawn.
TEST(CliHelp, LineCodeListsTheCodesItDraws) {
  const Result r = Cli("linecode --help");
  const std::string dir = test::TempDir();
  ASSERT_FALSE(LineCodeValues().empty());
  const size_t codes = r.output.find("CODE: ");
  ASSERT_NE(codes, std::string::npos) << r.output;
  const std::string line = r.output.substr(codes, r.output.find('\n', codes) - codes);
  for (int code : LineCodeValues()) {
    EXPECT_NE(line.find(" " + std::to_string(code)), std::string::npos) << code << ": " << line;
    EXPECT_EQ(Cli("linecode " + std::to_string(code) + " " + dir + "/c.png").status, 0) << code;
  }
  EXPECT_EQ(line.find(" 4,"), std::string::npos);
  EXPECT_EQ(Cli("linecode 4 " + dir + "/c.png").status, 1);
}

// A video output named with an extension its encoder's container is not
// written under is refused before anything is opened, naming the one to use.
TEST(CliHelp, VideoOutputNamesMatchTheirContainer) {
  const std::string dir = test::TempDir();
  struct Case {
    const char* encoder;  // "" : from the name
    const char* name;
    int status;           // 1: accepted, then the missing input fails
    const char* text;
  };
  const Case cases[] = {
      {"mpeg4", "out.mp4", 2, "name the output " },
      {"mpeg4", "out.MP4", 2, "out.avi"},
      {"lossless", "out.webm", 2, "out.avi"},
      {"webm", "out.avi", 2, "out.webm"},
      {"wmv", "out.mkv", 2, ".wmv or .avi"},
      {"mpeg4", "out", 2, "out.avi"},
      {"", "out.mp4", 2, "unknown encoder"},
      {"mpeg4", "out.avi", 1, "no such file"},
      {"mpeg4", "out.AVI", 1, "no such file"},
      {"webm", "out.webm", 1, "no such file"},
      {"avi", "out.wmv", 1, "no such file"},
      {"wmv", "out.avi", 1, "no such file"},
      {"", "out.webm", 1, "no such file"},
  };
  for (const Case& c : cases) {
    const std::string encoder = *c.encoder ? std::string(" --encoder ") + c.encoder : "";
    const Result r = Cli("video convert " + dir + "/missing.avi " + dir + "/" + c.name + " --from 0 --to 0" + encoder);
    EXPECT_EQ(r.status, c.status) << c.encoder << " " << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.text), std::string::npos) << c.encoder << " " << c.name << "\n" << r.output;
  }
  const Result join = Cli("video join " + dir + "/l.avi " + dir + "/r.avi " + dir + "/j.mp4 --to 0 --encoder mpeg4");
  EXPECT_EQ(join.status, 2);
  EXPECT_NE(join.output.find(dir + "/j.avi"), std::string::npos) << join.output;
}

}  // namespace
}  // namespace vist
