// End-to-end tests of vistereon-cli: the built tool on pictures made here.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/command.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "processing/filter_list.h"
#include "support/fake_host.h"
#include "stereo/catalogue.h"
#include "support/fixtures.h"
#include "support/session.h"

namespace vist {
namespace {

namespace fs = std::filesystem;
using test::MakeImage;
using test::Px;

// Runs the built tool as a separate process on pictures made here, then loads what it wrote and
// compares pixels with the views kept in memory. The fixture saves a left and a right view as PNG
// before each test, and the tests chain commands, feeding one output to the next. Exit status 2
// stands for refused arguments and 1 for a run that failed. The name tests call the parsers
// directly instead, and the filter test builds its set in this process and hands it to the tool as
// a file.
struct Result {
  int status;
  std::string output;
};

Result Cli(const std::string& args) {
  Result r;
  r.status = test::RunCommand(std::string(VIST_BUILD_DIR) + "/vistereon-cli " + args, &r.output);
  return r;
}

// A failed ASSERT returns from this helper only, so the caller carries on with the failure
// recorded.
void SavePng(const Image& img, const std::string& path) {
  ASSERT_TRUE(gdk_pixbuf_save(img.Pixbuf(), path.c_str(), "png", nullptr, nullptr));
}

class CliTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::TempDir();
    // The two patterns differ wherever the tests compare single pixels, so exchanged views show
    // up: at (5, 4), channel 1, left is 25 + 60 + 4 = 89 and right is 255 - 15 - 20 - 4 = 216.
    // Left wraps modulo 256 towards the far corner: 195 + 120 + 29 = 344 is stored as 88.
    left = MakeImage(40, 30, 3, [](int x, int y, int c) { return uint8_t(x * 5 + c * 60 + y); });
    right = MakeImage(40, 30, 3, [](int x, int y, int c) { return uint8_t(255 - x * 3 - c * 20 - y); });
    SavePng(left, dir + "/l.png");
    SavePng(right, dir + "/r.png");
  }
  // The result goes into shell commands unquoted, so neither the directory nor the name may hold
  // spaces.
  std::string P(const std::string& name) const { return dir + "/" + name; }

  std::string dir;
  Image left, right;
};

TEST(CliNames, FormatNamesMatchIgnoringCaseSpacesAndPunctuation) {
  struct Case {
    const char* text;
    // Passed on to ParseFormat, where true also admits the display-only entries: "28" is unknown
    // with false and 28 with true, while "38" is unknown even then.
    bool display;
    int id;  // -1: unknown
  };
  const Case cases[] = {
      {"Parallel", false, 0},      {"cross-eyed", false, 1},       {"above/below", false, 2},
      {"colour-anaglyph", false, 4}, {"NineTile", false, 16},      {"vuzix-cross-view", false, 19},
      {"VUZIX (Yellow Anagylph)", false, 22}, {"27", false, 27},   {"28", false, -1},
      {"28", true, 28},            {"iz3d monitor", true, 35},     {"iz3d monitor", false, -1},
      {"38", true, -1},            {"", false, -1},                {"-1", false, -1},
      {"parallel view", false, -1},
  };
  for (const Case& c : cases) {
    auto id = cli::ParseFormat(c.text, c.display);
    EXPECT_EQ(id.value_or(-1), c.id) << c.text;
  }
  // An image type is given by extension in either case or by its number; 7 is the last one
  // accepted.
  EXPECT_EQ(cli::ParseImageType("JPG").value_or(-1), 0);
  EXPECT_EQ(cli::ParseImageType("mpo").value_or(-1), 6);
  EXPECT_EQ(cli::ParseImageType("7").value_or(-1), 7);
  EXPECT_FALSE(cli::ParseImageType("tiff").has_value());
  EXPECT_FALSE(cli::ParseImageType("8").has_value());
}

TEST_F(CliTool, HelpIsBuiltFromTheCatalogue) {
  Result r = Cli("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* cmd : {"formats", "info", "detect", "split", "combine", "convert", "linecode"})
    EXPECT_NE(r.output.find(cmd), std::string::npos) << cmd;
  r = Cli("combine --help");
  EXPECT_EQ(r.status, 0);
  // The loop runs over the catalogue itself, so a new entry must appear in the help without a
  // change here.
  for (int id = 0; id <= kLastDisplayType; ++id)
    EXPECT_NE(r.output.find(std::to_string(id) + " " + NameOfID(id)), std::string::npos) << id;
  EXPECT_NE(r.output.find("jps"), std::string::npos);
  r = Cli("formats --json");
  EXPECT_EQ(r.status, 0);
  // This compares raw text, so key order, spacing and the spelling of the name all count.
  EXPECT_NE(r.output.find("{\"id\": 22, \"name\": \"Vuzix (Yellow Anagylph)\", \"kind\": \"layout\", "
                          "\"enabled_by_default\": false}"),
            std::string::npos);
  // rfind with position 0 matches only at the start, so whatever follows the version prefix is
  // left open.
  EXPECT_EQ(Cli("--version").output.rfind("vistereon-cli 5.88", 0), 0u);
  EXPECT_EQ(Cli("frobnicate").status, 2);
  EXPECT_EQ(Cli("combine a b").status, 2);
  // None of these files exists, yet the status is 2 and not 1: options are checked before a
  // picture is opened.
  EXPECT_EQ(Cli("combine a b c --to parallel --bogus").status, 2);
}

TEST_F(CliTool, CombineConvertAndSplitGiveExactBytes) {
  Result r = Cli("combine " + P("l.png") + " " + P("r.png") + " " + P("sbs.png") + " --to parallel");
  ASSERT_EQ(r.status, 0) << r.output;
  Image sbs;
  ASSERT_TRUE(LoadImage(P("sbs.png"), sbs));
  ASSERT_EQ(sbs.Width(), 80);
  ASSERT_EQ(sbs.Height(), 30);
  // The left view fills columns 0 to 39 and the right view 40 to 79; a sparse grid of pixels is
  // compared in both halves.
  for (int y = 0; y < 30; y += 7)
    for (int x = 0; x < 40; x += 3)
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(Px(sbs, x, y, c), Px(left, x, y, c));
        EXPECT_EQ(Px(sbs, 40 + x, y, c), Px(right, x, y, c));
      }
  // Parallel to cross-eyed exchanges the halves.
  r = Cli("convert " + P("sbs.png") + " " + P("cross.bmp") + " --from Parallel --to cross-eyed --json");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\"width\": 80"), std::string::npos);
  Image cross;
  ASSERT_TRUE(LoadImage(P("cross.bmp"), cross));
  // With the halves exchanged, column 5 holds the right view's 216 and column 45 the left view's
  // 89. BMP and PNG are lossless here, so exact values can be expected.
  EXPECT_EQ(Px(cross, 5, 4, 1), Px(right, 5, 4, 1));
  EXPECT_EQ(Px(cross, 45, 4, 1), Px(left, 5, 4, 1));
  // Split back: the views come back unchanged.
  r = Cli("split " + P("cross.bmp") + " " + P("a.png") + " " + P("b.png") + " --from 1");
  ASSERT_EQ(r.status, 0) << r.output;
  Image a, b;
  ASSERT_TRUE(LoadImage(P("a.png"), a));
  ASSERT_TRUE(LoadImage(P("b.png"), b));
  EXPECT_TRUE(test::SameBytes(a, left));
  EXPECT_TRUE(test::SameBytes(b, right));
  // --type overrides the extension; detect sees a side-by-side picture.
  r = Cli("combine " + P("l.png") + " " + P("r.png") + " " + P("pair.out") + " --to 0 --type png");
  ASSERT_EQ(r.status, 0) << r.output;
  Image typed;
  EXPECT_TRUE(LoadImage(P("pair.out"), typed));
  r = Cli("detect " + P("sbs.png"));
  ASSERT_EQ(r.status, 0) << r.output;
  // atoi stops at the space after the number. The test takes whichever layout was detected and
  // checks that the name printed beside it belongs to that id.
  int detected = std::atoi(r.output.c_str());
  EXPECT_EQ(r.output, std::to_string(detected) + " " + NameOfID(detected) + "\n");
  r = Cli("info " + P("sbs.png") + " --json");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\"width\": 80, \"height\": 30, \"bytes_per_pixel\": 3"), std::string::npos) << r.output;
}

TEST_F(CliTool, FilterSetIsAppliedBeforeEncoding) {
  {
    // The session belongs to this process, and the tool sees only the saved file. The list is
    // cleared before use, so that the set holds just this step, and again afterwards, so that it
    // does not reach later tests.
    test::FakeHost host;
    test::TestSession().filters.Clear();
    AddFilterEntry(test::TestSession().filters, "Swap", 9, test::TestSession().pool.Take());
    ASSERT_TRUE(SaveFilterSet(P("swap.flt"), test::TestSession().filters, test::TestSession().pool));
    test::TestSession().filters.Clear();
  }
  Result r = Cli("combine " + P("l.png") + " " + P("r.png") + " " + P("sw.png") + " --to parallel --filters " +
                 P("swap.flt"));
  ASSERT_EQ(r.status, 0) << r.output;
  Image out;
  ASSERT_TRUE(LoadImage(P("sw.png"), out));
  // Pixel (3, 3) of channel 0 is 18 in left and 243 in right, so 243 must now come first.
  EXPECT_EQ(Px(out, 3, 3, 0), Px(right, 3, 3, 0));  // the views were exchanged
  EXPECT_EQ(Px(out, 43, 3, 0), Px(left, 3, 3, 0));
  r = Cli("combine " + P("l.png") + " " + P("r.png") + " " + P("sw.png") + " --to 0 --filters " + P("none.flt"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("no such filter set"), std::string::npos);
}

TEST_F(CliTool, SecondOutputsAndLineCodes) {
  // This output needs a second file. Without --out2 the run must fail before front.png is written,
  // which the next check confirms.
  Result r = Cli("combine " + P("l.png") + " " + P("r.png") + " " + P("front.png") + " --to iz3d");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("error: Error iZ3D output (19) called without imgOutRight specified."), std::string::npos)
      << r.output;
  EXPECT_FALSE(fs::exists(P("front.png")));
  r = Cli("combine " + P("l.png") + " " + P("r.png") + " " + P("front.png") + " --to iz3d --out2 " + P("back.png"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists(P("back.png")));
  // The first output is the view asked for and --out2 receives the other one.
  r = Cli("combine " + P("l.png") + " " + P("r.png") + " " + P("one.png") + " --to 2d-right --out2 " + P("two.png"));
  ASSERT_EQ(r.status, 0) << r.output;
  Image one, two;
  ASSERT_TRUE(LoadImage(P("one.png"), one));
  ASSERT_TRUE(LoadImage(P("two.png"), two));
  EXPECT_TRUE(test::SameBytes(one, right));
  EXPECT_TRUE(test::SameBytes(two, left));

  r = Cli("linecode 2 " + P("code.png"));
  ASSERT_EQ(r.status, 0) << r.output;
  Image code;
  ASSERT_TRUE(LoadImage(P("code.png"), code));
  EXPECT_EQ(code.Width(), 1);
  EXPECT_EQ(code.Height(), 18);
  // 4 reads as a number but has no line code, which fails the run with 1; "two" is not a number
  // and is refused with 2.
  EXPECT_EQ(Cli("linecode 4 " + P("bad.png")).status, 1);
  EXPECT_EQ(Cli("linecode two " + P("bad.png")).status, 2);
}

TEST_F(CliTool, BadInputGivesClearErrorsAndExitCodes) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // tool runs.
  std::ofstream(P("notes.txt")) << "not a picture";
  struct Case {
    std::string args;
    int status;
    std::string text;
  };
  // Each row expects a status and a piece of the message. The "./l.png" row shows that input and
  // output are not compared merely as typed, and "Couldn" stops short of the apostrophe, so its
  // style does not matter.
  const Case cases[] = {
      {"combine " + P("missing.png") + " " + P("r.png") + " " + P("o.png") + " --to 0", 1, "no such file"},
      {"convert " + P("notes.txt") + " " + P("o.png") + " --from 0 --to 1", 1, "error: cannot open " + P("notes.txt") + ": Couldn"},
      {"convert " + P("l.png") + " " + P("o.png") + " --from 0 --to sideways", 2, "Valid formats: 0 Parallel, 1 Cross Eyed"},
      {"convert " + P("l.png") + " " + P("o.png") + " --from 0", 2, "missing --to"},
      {"convert " + P("l.png") + " " + P("l.png") + " --from 0 --to 1", 2, "is one of the inputs"},
      {"convert " + P("l.png") + " " + P("./l.png") + " --from 0 --to 1", 2, "is one of the inputs"},
      {"convert " + P("l.png") + " " + P("o.xyz") + " --from 0 --to 1", 2, "unknown output type"},
      {"convert " + P("l.png") + " " + P("r.png") + " --from 0 --to 1 --no-clobber", 1, "--no-clobber"},
      {"split " + P("l.png") + " " + P("a.png") + " " + P("a.png") + " --from 0", 2, "two outputs are the same"},
      {"convert " + P("l.png") + " " + P("o.png") + " --from 0 --to 1 --threads 0", 2, "invalid thread count \"0\""},
      {"VISTEREON_THREADS=lots " + std::string(VIST_BUILD_DIR) + "/vistereon-cli convert " + P("l.png") + " " +
           P("o.png") + " --from 0 --to 1",
       2, "VISTEREON_THREADS: invalid thread count \"lots\""},
  };
  for (const Case& c : cases) {
    Result r;
    // Such a row is already a whole shell command. Cli would put the tool's path first, and the
    // assignment would become an argument instead of setting the variable.
    if (c.args.rfind("VISTEREON_THREADS=", 0) == 0) r.status = test::RunCommand(c.args, &r.output);
    else r = Cli(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.text), std::string::npos) << c.args << "\n" << r.output;
  }
  // Without --no-clobber an existing output is replaced.
  Result r = Cli("convert " + P("l.png") + " " + P("r.png") + " --from 0 --to 1");
  EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
}  // namespace vist
