// End-to-end tests of the filter and depth commands of vistereon-cli.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include "image/image.h"
#include "image/imagefile.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::Px;

int Cli(const std::string& args, std::string* out = nullptr) {
  return test::RunCommand(std::string(VIST_BUILD_DIR) + "/vistereon-cli " + args, out);
}

class CliTools : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::TempDir();
    left = test::MakeTexture(64, 48, 3);
    right = test::MakeTexture(64, 48, 9);
    ASSERT_TRUE(gdk_pixbuf_save(left.Pixbuf(), P("l.png").c_str(), "png", nullptr, nullptr));
    ASSERT_TRUE(gdk_pixbuf_save(right.Pixbuf(), P("r.png").c_str(), "png", nullptr, nullptr));
  }
  std::string P(const std::string& n) const { return dir + "/" + n; }
  std::string dir;
  Image left, right;
};

TEST_F(CliTools, FilterRunsStepsInOrderAndSavesASet) {
  std::string out;
  // Swap, then Mirror: the left output is the right view mirrored.
  int rc = Cli("filter " + P("l.png") + " " + P("r.png") + " " + P("a.png") + " " + P("b.png") +
                   " --apply 9 --apply 2 --save-set " + P("set.flt"),
               &out);
  ASSERT_EQ(rc, 0) << out;
  Image a, b;
  ASSERT_TRUE(LoadImage(P("a.png"), a));
  ASSERT_TRUE(LoadImage(P("b.png"), b));
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(Px(a, 0, 5, c), Px(right, 63, 5, c));
    EXPECT_EQ(Px(b, 10, 7, c), Px(left, 53, 7, c));
  }
  // The saved set replays the same steps through --filters.
  rc = Cli("combine " + P("l.png") + " " + P("r.png") + " " + P("pair.png") + " --to 0 --filters " + P("set.flt"), &out);
  ASSERT_EQ(rc, 0) << out;
  Image pair;
  ASSERT_TRUE(LoadImage(P("pair.png"), pair));
  EXPECT_EQ(Px(pair, 0, 5, 1), Px(right, 63, 5, 1));
  EXPECT_EQ(Cli("filter " + P("l.png") + " " + P("r.png") + " " + P("a.png") + " " + P("b.png") + " --apply 23"), 2);
  EXPECT_EQ(Cli("filter " + P("l.png") + " " + P("r.png") + " " + P("a.png") + " " + P("b.png") + " --apply 5:x"), 2);
  EXPECT_EQ(Cli("filter " + P("l.png") + " " + P("r.png") + " " + P("a.png") + " " + P("b.png")), 2);
}

// A depth map with near and far parts, so that a render shifts pixels.
Image Ramp(int w, int h) {
  return test::MakeImage(w, h, 3, [w](int x, int, int) { return static_cast<uint8_t>(x * 255 / (w - 1)); });
}

// Writes a filter set file: one record per (ID, P0..P5), frames 0 to the last.
void WriteSet(const std::string& path, const std::vector<std::pair<int, std::array<float, 6>>>& records) {
  std::ofstream f(path, std::ios::binary);
  auto i32 = [&f](int32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  for (const auto& [id, p] : records) {
    const std::string name = "entry";
    i32(static_cast<int32_t>(name.size()));
    f.write(name.data(), static_cast<std::streamsize>(name.size()));
    i32(id);
    f.write(reinterpret_cast<const char*>(p.data()), sizeof(float) * 6);
    i32(0);
    i32(-1);
  }
  i32(-1);
}

// The same --apply steps, typed two ways, give the same pictures; the
// defaults and corrections of the prompts hold for typed values.
TEST_F(CliTools, ApplyTakesThePromptsDefaultsAndCorrections) {
  ASSERT_TRUE(gdk_pixbuf_save(Ramp(64, 48).Pixbuf(), P("depth.png").c_str(), "png", nullptr, nullptr));
  struct Case {
    std::string typed, spelled;  // spelled: the values the GUI's prompts would run with
    std::string right;           // the right input
  };
  const Case cases[] = {
      {"7", "7:0.2,255", "depth.png"},     // Make 3D: the prompts' defaults
      {"7:0", "7:1,255", "depth.png"},     // magnitude 0 becomes 1.0
      {"7:0.5,0", "7:0.5,255", "depth.png"},
      {"22:0,0,1", "22:1,255,1", "depth.png"},
      {"43", "43:0,255,1", "r.png"},       // Gamma: the dialog's start
      {"43:-4,300,0", "43:0,255,0.1", "r.png"},  // ... and its ranges
      {"26:9", "26:3", "depth.png"},       // Match Depthmap: search region 1..3
      {"19", "19:64,48", "r.png"},         // Resize: the left picture's size
  };
  for (const Case& c : cases) {
    std::string out;
    const std::string in = P("l.png") + " " + P(c.right);
    ASSERT_EQ(Cli("filter " + in + " " + P("a1.png") + " " + P("b1.png") + " --apply " + c.typed, &out), 0) << out;
    ASSERT_EQ(Cli("filter " + in + " " + P("a2.png") + " " + P("b2.png") + " --apply " + c.spelled, &out), 0) << out;
    Image a1, b1, a2, b2;
    ASSERT_TRUE(LoadImage(P("a1.png"), a1) && LoadImage(P("b1.png"), b1));
    ASSERT_TRUE(LoadImage(P("a2.png"), a2) && LoadImage(P("b2.png"), b2));
    EXPECT_TRUE(test::SameBytes(a1, a2)) << c.typed;
    EXPECT_TRUE(test::SameBytes(b1, b2)) << c.typed;
  }

  // A bare Make 3D makes depth: the new view is not the picture.
  std::string out;
  const std::string outs = " " + P("a.png") + " " + P("b.png");
  ASSERT_EQ(Cli("filter " + P("l.png") + " " + P("depth.png") + outs + " --apply 7", &out), 0);
  Image view;
  ASSERT_TRUE(LoadImage(P("b.png"), view));
  EXPECT_FALSE(test::SameBytes(view, left));
  EXPECT_NE(out.find("P0 not given: 0.2"), std::string::npos) << out;
  // A bare Gamma leaves the picture as it is (not black).
  ASSERT_EQ(Cli("filter " + P("l.png") + " " + P("r.png") + outs + " --apply 43", &out), 0);
  ASSERT_TRUE(LoadImage(P("a.png"), view));
  EXPECT_TRUE(test::SameBytes(view, left));
  // A size of 0 is corrected to 1, and said.
  ASSERT_EQ(Cli("filter " + P("l.png") + " " + P("r.png") + outs + " --apply 19:0,0", &out), 0);
  ASSERT_TRUE(LoadImage(P("a.png"), view));
  EXPECT_EQ(view.Width(), 1);
  EXPECT_EQ(view.Height(), 1);
  EXPECT_NE(out.find("19 Resize Images: P0 0 becomes 1"), std::string::npos) << out;
  // Values a function cannot use and that nothing corrects are refused with the reason.
  for (const char* step : {"38:0,0", "37:64,0", "45:0"}) {
    EXPECT_EQ(Cli("filter " + P("l.png") + " " + P("r.png") + outs + " --apply " + step, &out), 2) << step;
    EXPECT_NE(out.find("needed, not"), std::string::npos) << step << "\n" << out;
  }
}

// A set that holds values the prompts would have corrected (written by hand
// or by an older program) runs the corrected values.
TEST_F(CliTools, ReplayedSetsTakeTheCorrectionsToo) {
  ASSERT_TRUE(gdk_pixbuf_save(Ramp(64, 48).Pixbuf(), P("depth.png").c_str(), "png", nullptr, nullptr));
  WriteSet(P("raw.flt"), {{7, {0, 0, 0, 0, 0, 0}}});
  std::string out;
  const std::string pair = P("l.png") + " " + P("depth.png");
  ASSERT_EQ(Cli("combine " + pair + " " + P("set.png") + " --to 0 --filters " + P("raw.flt"), &out), 0) << out;
  ASSERT_EQ(Cli("filter " + pair + " " + P("a.png") + " " + P("b.png") + " --apply 7:1,255", &out), 0);
  ASSERT_EQ(Cli("combine " + P("a.png") + " " + P("b.png") + " " + P("typed.png") + " --to 0", &out), 0) << out;
  Image replayed, typed;
  ASSERT_TRUE(LoadImage(P("set.png"), replayed) && LoadImage(P("typed.png"), typed));
  EXPECT_TRUE(test::SameBytes(replayed, typed));
}

// Align Horizontally (Video) does on a picture what its saved step does when
// a set is replayed on a picture: it shifts by the first-frame offset P0.
TEST_F(CliTools, AlignVideoShiftsTheSameTypedOrReplayed) {
  std::string out;
  const std::string in = P("l.png") + " " + P("r.png");
  const std::string set = " --save-set " + P("s.flt");
  ASSERT_EQ(Cli("filter " + in + " " + P("a.png") + " " + P("b.png") + " --apply 36:6,20" + set, &out), 0) << out;
  ASSERT_EQ(Cli("filter " + in + " " + P("c.png") + " " + P("d.png") + " --apply 17:6", &out), 0) << out;
  Image a, b, c, d;
  ASSERT_TRUE(LoadImage(P("a.png"), a) && LoadImage(P("b.png"), b));
  ASSERT_TRUE(LoadImage(P("c.png"), c) && LoadImage(P("d.png"), d));
  EXPECT_TRUE(test::SameBytes(a, c));
  EXPECT_TRUE(test::SameBytes(b, d));
  EXPECT_FALSE(test::SameBytes(a, left));  // it did shift
  // The saved step, replayed.
  ASSERT_EQ(Cli("combine " + in + " " + P("replayed.png") + " --to 0 --filters " + P("s.flt"), &out), 0) << out;
  ASSERT_EQ(Cli("combine " + P("a.png") + " " + P("b.png") + " " + P("typed.png") + " --to 0", &out), 0) << out;
  Image replayed, typed;
  ASSERT_TRUE(LoadImage(P("replayed.png"), replayed) && LoadImage(P("typed.png"), typed));
  EXPECT_TRUE(test::SameBytes(replayed, typed));
}

// make3d --reverse is the prompt's "Reverse order = 1" of Make 3D 9 Tile.
TEST_F(CliTools, Make3DReverseAgreesWithTheReverseOrderPrompt) {
  ASSERT_TRUE(gdk_pixbuf_save(Ramp(64, 48).Pixbuf(), P("depth.png").c_str(), "png", nullptr, nullptr));
  std::string out;
  for (const bool reverse : {false, true}) {
    const std::string flag = reverse ? " --reverse" : "";
    ASSERT_EQ(Cli("make3d " + P("l.png") + " " + P("depth.png") + " " + P("m.png") + " --tiles 9" + flag, &out), 0)
        << out;
    ASSERT_EQ(Cli("filter " + P("l.png") + " " + P("depth.png") + " " + P("a.png") + " " + P("b.png") +
                      " --apply 22:1,255," + (reverse ? "1" : "0"),
                  &out),
              0)
        << out;
    Image made, prompted;
    ASSERT_TRUE(LoadImage(P("m.png"), made) && LoadImage(P("b.png"), prompted));
    EXPECT_TRUE(test::SameBytes(made, prompted)) << "reverse " << reverse;
  }
  // The two orders differ on this picture, so the comparison above tells them apart.
  ASSERT_EQ(Cli("make3d " + P("l.png") + " " + P("depth.png") + " " + P("m2.png") + " --tiles 9", &out), 0);
  Image plain, reversed;
  ASSERT_TRUE(LoadImage(P("m2.png"), plain) && LoadImage(P("m.png"), reversed));
  EXPECT_FALSE(test::SameBytes(plain, reversed));
}

TEST_F(CliTools, DepthOfIdenticalViewsIsUniformMidGrey) {
  std::string out;
  int rc = Cli("depth " + P("l.png") + " " + P("l2.png") + " " + P("d.png"), &out);
  EXPECT_EQ(rc, 1);  // no such file
  ASSERT_TRUE(gdk_pixbuf_save(left.Pixbuf(), P("l2.png").c_str(), "png", nullptr, nullptr));
  rc = Cli("depth " + P("l.png") + " " + P("l2.png") + " " + P("d.png"), &out);
  ASSERT_EQ(rc, 0) << out;
  Image d;
  ASSERT_TRUE(LoadImage(P("d.png"), d));
  EXPECT_EQ(d.Width(), 64);
  for (int y = 0; y < d.Height(); y += 5)
    for (int x = 0; x < d.Width(); x += 7) EXPECT_EQ(Px(d, x, y, 0), 127) << x << "," << y;
}

TEST_F(CliTools, RenderCueAndStereogramWriteTheirPictures) {
  Image flat = test::MakeImage(64, 48, 3, [](int, int, int) { return uint8_t(127); });
  ASSERT_TRUE(gdk_pixbuf_save(flat.Pixbuf(), P("depth.png").c_str(), "png", nullptr, nullptr));
  std::string out;
  ASSERT_EQ(Cli("make3d " + P("l.png") + " " + P("depth.png") + " " + P("view.png"), &out), 0) << out;
  Image view;
  ASSERT_TRUE(LoadImage(P("view.png"), view));
  EXPECT_EQ(view.Width(), 64);
  ASSERT_EQ(Cli("make3d " + P("l.png") + " " + P("depth.png") + " " + P("tiles.png") + " --tiles 9", &out), 0) << out;
  EXPECT_EQ(Cli("make3d " + P("l.png") + " " + P("depth.png") + " " + P("t.png") + " --tiles 7"), 2);
  ASSERT_EQ(Cli("depthcue " + P("l.png") + " " + P("cl.png") + " " + P("cr.png") + " --landscape", &out), 0) << out;
  EXPECT_TRUE(std::filesystem::exists(P("cr.png")));
  EXPECT_EQ(Cli("depthcue " + P("l.png") + " " + P("cl.png") + " " + P("cr.png")), 2);
  ASSERT_EQ(Cli("rds " + P("depth.png") + " " + P("dl.png") + " " + P("dr.png"), &out), 0) << out;
  Image dl;
  ASSERT_TRUE(LoadImage(P("dl.png"), dl));
  EXPECT_EQ(dl.Width(), 64);
  EXPECT_EQ(dl.Height(), 48);
}

}  // namespace
}  // namespace vist
