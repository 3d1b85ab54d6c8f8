// vistereon-cli as scripts use it: "-" for standard input and output, a
// --json result on every command that takes --json (and a usage error on the
// others), --quiet, -V, and failures that say why on the error line.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "cli/cli.h"
#include "cli/command.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "support/fixtures.h"

namespace vist {
namespace {

namespace fs = std::filesystem;

struct Ran {
  int status;
  std::string out, err;  // standard output and standard error, apart
};

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

class CliStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::TempDir();
    left = test::MakeTexture(40, 30, 11);
    right = test::MakeTexture(40, 30, 12);
    Save(left, "l.png");
    Save(right, "r.png");
    Image grey;
    ASSERT_TRUE(grey.CreateRGB(40, 30));
    ASSERT_TRUE(grey.SetColour(128, 128, 128));
    Save(grey, "d.png");
    ASSERT_EQ(Cli("combine l.png r.png sbs.png --to parallel").status, 0);
  }
  void Save(const Image& img, const std::string& name) {
    ASSERT_TRUE(gdk_pixbuf_save(img.Pixbuf(), P(name).c_str(), "png", nullptr, nullptr));
  }
  std::string P(const std::string& name) const { return dir + "/" + name; }

  // Runs the built tool in the test's folder with `input` (a file there, or
  // nothing) as standard input.
  Ran Cli(const std::string& args, const std::string& input = "", const std::string& env = "") const {
    const std::string cmd = "cd '" + dir + "' && " + env + std::string(VIST_BUILD_DIR) + "/vistereon-cli " + args +
                            " < " + (input.empty() ? std::string("/dev/null") : "'" + input + "'") + " > '" +
                            P(".out") + "' 2> '" + P(".err") + "'";
    const int raw = std::system(cmd.c_str());
    Ran r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(P(".out")), ReadAll(P(".err"))};
    fs::remove(P(".out"));
    fs::remove(P(".err"));
    return r;
  }

  std::string dir;
  Image left, right;
};

std::string Trace(const std::string& args, const Ran& r) {
  return args + "\nstatus " + std::to_string(r.status) + "\nstdout: " + r.out.substr(0, 300) + "\nstderr: " + r.err;
}

// --- "-" ---------------------------------------------------------------------------

TEST_F(CliStreams, DashOutputsWriteExactlyTheFileToStandardOutput) {
  // What goes to standard output is byte for byte what the same command
  // writes to a named file; results go to standard error instead.
  struct Case {
    std::string toStdout, toFile, file, input;
  };
  const Case cases[] = {
      {"combine l.png r.png - --to parallel --type png", "combine l.png r.png f.png --to parallel", "f.png", ""},
      {"combine l.png r.png - --to parallel --type bmp --json", "combine l.png r.png f.bmp --to parallel", "f.bmp", ""},
      {"split - - rv.png --from parallel --type png", "split sbs.png f.png rv.png --from parallel", "f.png",
       "sbs.png"},
      {"convert - - --from parallel --to cross-eyed --type png", "convert sbs.png f.png --from 0 --to 1", "f.png",
       "sbs.png"},
      {"depth l.png r.png - --type png --json", "depth l.png r.png f.png", "f.png", ""},
      {"linecode 1 - --type bmp", "linecode 1 f.bmp", "f.bmp", ""},
      {"filter l.png r.png a.png b.png --apply 1 --save-set -", "filter l.png r.png a.png b.png --apply 1 --save-set f.flt",
       "f.flt", ""},
  };
  for (const Case& c : cases) {
    const Ran piped = Cli(c.toStdout, c.input.empty() ? "" : P(c.input));
    ASSERT_EQ(piped.status, 0) << Trace(c.toStdout, piped);
    const Ran named = Cli(c.toFile);
    ASSERT_EQ(named.status, 0) << Trace(c.toFile, named);
    EXPECT_FALSE(piped.out.empty()) << c.toStdout;
    EXPECT_TRUE(piped.out == ReadAll(P(c.file))) << c.toStdout;
    // The JSON result is on standard error, saying where the picture went.
    if (c.toStdout.find("--json") != std::string::npos) {
      EXPECT_NE(piped.err.find("\"output\": \"-\""), std::string::npos) << Trace(c.toStdout, piped);
    }
    EXPECT_FALSE(fs::exists(P("-"))) << c.toStdout << ": a file named - was written";
  }
}

TEST_F(CliStreams, DashInputsAreReadByTheirContent) {
  // An MPO read as a plain JPEG would give one view; by content it is both.
  ASSERT_EQ(Cli("combine l.png r.png pair.mpo --to parallel").status, 0);
  ASSERT_EQ(Cli("combine l.png r.png sbs.bmp --to parallel").status, 0);
  struct Case {
    std::string args, input, expected;
  };
  const Case cases[] = {
      {"detect -", "sbs.png", "0 Parallel\n"},
      {"info - --json", "pair.mpo", "\"width\": 80"},
      {"info - --json", "sbs.bmp", "\"width\": 80"},
      {"info - --json", "sbs.png", "\"file\": \"-\""},
  };
  for (const Case& c : cases) {
    const Ran r = Cli(c.args, P(c.input));
    ASSERT_EQ(r.status, 0) << Trace(c.args, r);
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << Trace(c.args, r);
  }
  // A picture through both ends: the left view of the piped pair.
  const Ran both = Cli("combine - r.png - --to parallel --type png", P("l.png"));
  ASSERT_EQ(both.status, 0) << both.err;
  EXPECT_TRUE(both.out == ReadAll(P("sbs.png")));
}

TEST_F(CliStreams, DashIsRefusedWhereItCannotWork) {
  struct Case {
    std::string args;
    int status;
    std::string error;  // on standard error
  };
  const Case cases[] = {
      // No extension to take the type from.
      {"combine l.png r.png - --to parallel", 2, "--type"},
      {"split sbs.png - rv.png --from parallel", 2, "--type"},
      {"video convert v.avi - --from 0 --to 1", 2, "--encoder"},
      // One stream, one file.
      {"split sbs.png - - --from parallel --type png", 2, "one output at most"},
      {"combine l.png r.png - --to 2d-left --out2 - --type png", 2, "one output at most"},
      {"combine - - f.png --to parallel", 2, "one input at most"},
      {"video frames v.avi - --count 1", 2, "standard output (-) cannot take them"},
      {"batch convert - --from 0 --to 1 --type png", 2, "standard input (-) cannot be one"},
      // Nothing piped in.
      {"detect -", 1, "error: standard input (-) is empty"},
      // A failed command writes nothing to standard output.
      {"combine none.png r.png - --to parallel --type png", 1, "error: no such file: none.png"},
  };
  for (const Case& c : cases) {
    const Ran r = Cli(c.args);
    EXPECT_EQ(r.status, c.status) << Trace(c.args, r);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << Trace(c.args, r);
    EXPECT_TRUE(r.out.empty()) << Trace(c.args, r);
    EXPECT_FALSE(fs::exists(P("-"))) << c.args;
  }
}

TEST_F(CliStreams, VideosComeInAndGoOutThroughDashes) {
  ASSERT_EQ(Cli("batch video sbs.png sbs.png sbs.png v.avi --from parallel --to parallel --fps 5").status, 0);
  const Ran piped = Cli("video convert - - --from parallel --to cross-eyed --encoder lossless --json", P("v.avi"));
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.err.find("\"frames\": 3"), std::string::npos) << piped.err;
  { std::ofstream(P("out.avi"), std::ios::binary) << piped.out; }
  // The video that came out is whole: its frames are those of the same
  // run into a named file.
  const Ran named = Cli("video convert v.avi named.avi --from parallel --to cross-eyed --encoder lossless");
  ASSERT_EQ(named.status, 0) << named.err;
  for (const char* video : {"out", "named"}) {
    const Ran frames = Cli(std::string("video frames ") + video + ".avi " + video + "%d.png --json");
    ASSERT_EQ(frames.status, 0) << frames.err;
    EXPECT_NE(frames.out.find("\"frames\": 3"), std::string::npos) << frames.out;
  }
  Image frame, expected;
  ASSERT_TRUE(LoadImage(P("out2.png"), frame));
  ASSERT_TRUE(LoadImage(P("named2.png"), expected));
  EXPECT_TRUE(test::SameBytes(frame, expected));
}

// --- --json ------------------------------------------------------------------------

// One run of every command that takes --json. A command added to the table
// with --json needs a case here.
std::map<std::string, std::string> JsonCases() {
  return {
      {"formats", "formats"},
      {"info", "info sbs.png"},
      {"detect", "detect sbs.png"},
      {"split", "split sbs.png a.png b.png --from parallel"},
      {"combine", "combine l.png r.png o.png --to parallel"},
      {"convert", "convert sbs.png o.png --from parallel --to cross-eyed"},
      {"linecode", "linecode 1 o.png"},
      {"filter", "filter l.png r.png a.png b.png --apply 1 --apply 36:2 --save-set s.flt"},
      {"depth", "depth l.png r.png o.png --range 20"},
      {"make3d", "make3d l.png d.png o.png --tiles 9 --reverse"},
      {"depthcue", "depthcue l.png a.png b.png --landscape"},
      {"rds", "rds d.png a.png b.png --magnitude 0.3"},
      {"align", "align l.png r.png a.png b.png --vertical"},
      {"encoders", "encoders"},
      {"show", "show l.png r.png --on parallel --seconds 0.2"},
      {"batch convert", "batch convert sbs.png --from parallel --to cross-eyed --type bmp --prefix x"},
      {"batch combine", "batch combine --left l.png --right r.png --to parallel --type bmp --prefix y"},
      {"batch video", "batch video sbs.png sbs.png v.avi --from parallel --to parallel --fps 5"},
      {"video convert", "video convert v.avi o.avi --from parallel --to cross-eyed"},
      {"video join", "video join v.avi v.avi j.avi --to parallel"},
      {"video to3d", "video to3d v.avi t.avi --to parallel --mode 1"},
      {"video frames", "video frames v.avi f%d.png --count 1"},
  };
}

// What each of the commands that printed nothing before must now tell.
const std::map<std::string, std::vector<std::string>> kJsonFields = {
    {"linecode", {"\"output\": \"o.png\"", "\"code\": 1"}},
    {"filter", {"\"left\": \"a.png\"", "\"right\": \"b.png\"", "\"id\": 36", "\"params\": [2, ", "\"set\": \"s.flt\""}},
    {"depth", {"\"output\": \"o.png\"", "\"width\": 40", "\"range\": 20"}},
    {"make3d", {"\"output\": \"o.png\"", "\"tiles\": 9", "\"reverse\": true", "\"magnitude\": 1"}},
    {"depthcue", {"\"left\": \"a.png\"", "\"right\": \"b.png\"", "\"mode\": \"landscape\""}},
    {"rds", {"\"left\": \"a.png\"", "\"right\": \"b.png\"", "\"magnitude\": 0.3"}},
};

// The built tool's commands, from its help: "  NAME   summary" rows under
// "Commands:" (a name of up to 16 columns, perhaps of two words).
std::vector<std::string> ToolCommands(const std::string& help) {
  std::vector<std::string> names;
  std::istringstream lines(help.substr(help.find("Commands:\n") + 10));
  for (std::string line; std::getline(lines, line) && !line.empty();) {
    std::string name = line.substr(2, 16);
    name.erase(name.find_last_not_of(' ') + 1);
    names.push_back(name);
  }
  return names;
}

TEST_F(CliStreams, EveryCommandThatTakesJsonPrintsOneObjectAndTheOthersRefuseIt) {
  const auto cases = JsonCases();
  // batch video first: the video commands read its video.
  ASSERT_EQ(Cli(cases.at("batch video")).status, 0);
  const std::vector<std::string> commands = ToolCommands(Cli("--help").out);
  ASSERT_GE(commands.size(), cases.size());
  int withJson = 0;
  for (const std::string& name : commands) {
    SCOPED_TRACE(name);
    // The command's help offers --json exactly where the table declares it.
    if (Cli(name + " --help").out.find("\n  --json ") == std::string::npos) {
      // The parser refuses it before the command runs.
      const Ran r = Cli(name + " --json");
      EXPECT_EQ(r.status, 2) << Trace(name, r);
      EXPECT_NE(r.err.find("has no JSON result"), std::string::npos) << Trace(name, r);
      continue;
    }
    ++withJson;
    const auto it = cases.find(name);
    ASSERT_NE(it, cases.end()) << "no --json case for '" << name << "'";
    if (name == "show" && std::getenv("DISPLAY") == nullptr) continue;  // needs an X display
    const std::string args = it->second + " --json";
    const Ran r = Cli(args);
    ASSERT_EQ(r.status, 0) << Trace(args, r);
    // One object on one line, and nothing else on standard output.
    ASSERT_FALSE(r.out.empty()) << Trace(args, r);
    EXPECT_EQ(r.out.front(), '{') << Trace(args, r);
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "}\n") << Trace(args, r);
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << Trace(args, r);
    if (auto f = kJsonFields.find(name); f != kJsonFields.end()) {
      for (const std::string& field : f->second) EXPECT_NE(r.out.find(field), std::string::npos) << field << "\n" << r.out;
    }
  }
  EXPECT_GE(withJson, static_cast<int>(kJsonFields.size()));
}

// A command of this test's own that prints no JSON: the parser refuses
// --json for it, and its help does not offer it.
int NoJsonRun(const cli::ParsedArgs&) { return cli::kOk; }
const cli::CommandRegistrar kNoJson({"test-nojson", "", "a command without a JSON result", {}, 0, 0, NoJsonRun});

TEST(CliJsonRule, ACommandThatDoesNotDeclareJsonRefusesIt) {
  EXPECT_EQ(cli::Run({"test-nojson"}), cli::kOk);
  testing::internal::CaptureStderr();
  EXPECT_EQ(cli::Run({"test-nojson", "--json"}), cli::kUsage);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("error: 'test-nojson' has no JSON result"), std::string::npos);
  testing::internal::CaptureStdout();
  EXPECT_EQ(cli::Run({"test-nojson", "--help"}), cli::kOk);
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("\n  --json "), std::string::npos);
}

// --- --quiet, -V --------------------------------------------------------------------

TEST_F(CliStreams, QuietLeavesOnlyErrorsAndTheAskedForJson) {
  struct Case {
    std::string args;
    int status;
    bool out;           // something on standard output
    std::string err;    // all of standard error
  };
  const Case cases[] = {
      // The filled-in values of filter 19 and the set's "File saved" note.
      {"filter l.png r.png a.png b.png --apply 19 --save-set s.flt -q", 0, false, ""},
      {"formats --quiet", 0, false, ""},
      {"detect sbs.png -q", 0, false, ""},
      {"batch combine --left l.png l.png --right r.png --to parallel --type bmp --prefix q -q", 0, false, ""},
      {"filter l.png r.png a.png b.png --apply 19 -q --json", 0, true, ""},
      {"detect none.png -q", 1, false, "error: no such file: none.png\n"},
      {"combine l.png r.png - --to parallel --type png -q", 0, true, ""},
  };
  for (const Case& c : cases) {
    const Ran r = Cli(c.args);
    EXPECT_EQ(r.status, c.status) << Trace(c.args, r);
    EXPECT_EQ(!r.out.empty(), c.out) << Trace(c.args, r);
    EXPECT_EQ(r.err, c.err) << Trace(c.args, r);
  }
  // Without -q the same runs speak.
  const Ran loud = Cli("filter l.png r.png a.png b.png --apply 19 --save-set s2.flt");
  EXPECT_NE(loud.err.find("19 Resize Images: "), std::string::npos) << loud.err;
  EXPECT_NE(loud.err.find("File saved successfully."), std::string::npos) << loud.err;
  EXPECT_EQ(Cli("formats -q --verbose").status, 2);
  EXPECT_EQ(Cli("formats -x").status, 2);
}

TEST_F(CliStreams, DashCapitalVIsTheVersion) {
  const Ran shortForm = Cli("-V"), longForm = Cli("--version");
  EXPECT_EQ(shortForm.status, 0);
  EXPECT_EQ(shortForm.out, longForm.out);
  EXPECT_EQ(shortForm.out.rfind("vistereon-cli ", 0), 0u) << shortForm.out;
}

// --- reasons -----------------------------------------------------------------------

TEST_F(CliStreams, FailuresSayWhyOnTheErrorLine) {
  { std::ofstream(P("bad.avi")) << "not a video at all"; }
  fs::create_directories(P("folder"));
  struct Case {
    std::string args, env, error;
  };
  const Case cases[] = {
      {"show l.png r.png --on page-flipped --seconds 1", "env DISPLAY= ",
       "error: Unable to open display window: no X display (DISPLAY is empty)\n"},
      {"show l.png r.png --on 1 --seconds 1", "env DISPLAY=:4711 ",
       "error: Unable to open display window: cannot open the X display :4711\n"},
      {"video convert bad.avi o.avi --from 0 --to 1", "",
       "error: Unable to open file: bad.avi (Invalid data found when processing input)\n"},
      {"video frames folder f%d.png", "", "error: Unable to open file: folder (Is a directory)\n"},
      {"info bad.avi", "",
       "error: not a picture or a video: Unable to open file: bad.avi (Invalid data found when processing input)\n"},
      {"batch video sbs.png missing/o.avi --from 0 --to 0 --fps 5", "",
       "error: Could not open 'missing/o.avi': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const Ran r = Cli(c.args, "", c.env);
    EXPECT_EQ(r.status, 1) << Trace(c.args, r);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << Trace(c.args, r);
  }
}

}  // namespace
}  // namespace vist
