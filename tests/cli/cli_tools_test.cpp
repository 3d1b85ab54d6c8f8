// End-to-end tests of the filter and depth commands of vistereon-cli.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>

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
