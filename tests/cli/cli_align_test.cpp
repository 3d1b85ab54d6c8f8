// End-to-end tests of vistereon-cli align: pairs made here from textured
// pictures, written as PNG, aligned by the command and read back.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "image/image.h"
#include "image/imagefile.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::MakeImage;
using test::SameBytes;

int Cli(const std::string& args, std::string* out) {
  return test::RunCommand(std::string(VIST_BUILD_DIR) + "/vistereon-cli align " + args, out);
}

// The value after `key` on the line that starts with it, or NaN.
double ValueAfter(const std::string& out, const std::string& key) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + key.size(), nullptr);
  return std::nan("");
}

// A smooth, non-repeating picture turned by `degrees` about its centre
// (positive clockwise on screen), so that a turned copy is exact.
Image Field(int w, int h, float degrees) {
  const float t = degrees * 3.14159265f / 180.0f, cx = (w - 1) / 2.0f, cy = (h - 1) / 2.0f;
  return MakeImage(w, h, 3, [&](int x, int y, int c) {
    const float v = x - cx, a = y - cy;
    const float sx = v * std::cos(t) + a * std::sin(t), sy = a * std::cos(t) - v * std::sin(t);
    const float f = 128 + 45 * std::sin(0.13f * sx + 0.05f * sy + c) + 35 * std::sin(-0.04f * sx + 0.17f * sy + 2 * c) +
                    20 * std::sin(0.031f * (sx + 0.7f * sy) * (1 + 0.002f * sy));
    return static_cast<uint8_t>(std::clamp(f, 0.0f, 255.0f));
  });
}

Image Rows(const Image& src, int y, int h) {
  Image out;
  EXPECT_TRUE(Image::CopyFromImagePart(src, out, src.Width(), h, 0, y));
  return out;
}

class CliAlign : public ::testing::Test {
 protected:
  void SetUp() override { dir = test::TempDir(); }
  std::string P(const std::string& n) const { return dir + "/" + n; }
  std::string Save(const Image& img, const std::string& name) const {
    EXPECT_TRUE(gdk_pixbuf_save(img.Pixbuf(), P(name).c_str(), "png", nullptr, nullptr));
    return P(name);
  }
  std::string Outputs() const { return " " + P("lo.png") + " " + P("ro.png"); }
  Image Load(const std::string& name) const {
    Image img;
    EXPECT_TRUE(LoadImage(P(name), img));
    return img;
  }
  std::string dir;
};

TEST_F(CliAlign, VerticalFindsASixRowShiftAndWritesTheMatchingRows) {
  const Image base = test::MakeTexture(300, 406, 17);
  // The right view is the left one moved down by 6 rows.
  const Image left = Rows(base, 6, 400), right = Rows(base, 0, 400);
  std::string out;
  ASSERT_EQ(Cli(Save(left, "l.png") + " " + Save(right, "r.png") + Outputs() + " --vertical", &out), 0) << out;
  EXPECT_NE(out.find("offset 6\n"), std::string::npos) << out;
  const Image lo = Load("lo.png"), ro = Load("ro.png");
  EXPECT_EQ(lo.Height(), 394);
  EXPECT_EQ(ro.Height(), 394);
  EXPECT_TRUE(SameBytes(lo, Rows(left, 0, 394)));
  EXPECT_TRUE(SameBytes(ro, Rows(right, 6, 394)));

  // The same pair as JSON, with the size written.
  ASSERT_EQ(Cli(P("l.png") + " " + P("r.png") + " " + P("lj.png") + " " + P("rj.png") + " --vertical --json", &out), 0);
  EXPECT_NE(out.find("\"offset\": 6"), std::string::npos) << out;
  EXPECT_NE(out.find("\"height\": 394"), std::string::npos) << out;
}

TEST_F(CliAlign, RotateFindsAThreeDegreeTurn) {
  const std::string l = Save(Field(240, 180, 0), "l.png"), r = Save(Field(240, 180, 3), "r.png");
  std::string out;
  ASSERT_EQ(Cli(l + " " + r + Outputs() + " --rotate", &out), 0) << out;
  EXPECT_NEAR(ValueAfter(out, "angle "), 3.0, 0.1) << out;
  // Written as a person writes it: at most six significant digits, no
  // trailing zeros ("3.000001" or "2.900000" would be float noise).
  const size_t at = out.find("angle ") + 6;
  const std::string angle = out.substr(at, out.find('\n', at) - at);
  EXPECT_TRUE(std::regex_match(angle, std::regex("-?[0-9]+(\\.[0-9]*[1-9])?"))) << angle;
  int digits = 0;
  for (size_t i = angle.find_first_of("123456789"); i != std::string::npos && i < angle.size(); ++i)
    digits += std::isdigit(static_cast<unsigned char>(angle[i])) != 0;
  EXPECT_LE(digits, 6) << angle;
  // Each view turned half way: both now show the picture turned by 1.5
  // degrees (compared in the middle, away from the black corners).
  const Image half = Field(240, 180, 1.5f);
  Image lo = Load("lo.png"), ro = Load("ro.png"), a, b, c;
  ASSERT_TRUE(Image::CopyFromImagePart(lo, a, 120, 90, 60, 45));
  ASSERT_TRUE(Image::CopyFromImagePart(ro, b, 120, 90, 60, 45));
  ASSERT_TRUE(Image::CopyFromImagePart(half, c, 120, 90, 60, 45));
  for (const Image* view : {&a, &b}) {
    uint64_t sum = 0, count = 0;
    ASSERT_TRUE(Image::MeanDifference(*view, c, sum, count));
    EXPECT_LT(static_cast<double>(sum) / count, 3.0);
  }
}

TEST_F(CliAlign, CropBordersPrintsAndCutsTheBars) {
  Image framed = MakeImage(160, 120, 3, [](int x, int y, int) { return uint8_t(y < 20 || y >= 100 ? 0 : 60 + x % 90); });
  const std::string f = Save(framed, "f.png");
  std::string out;
  ASSERT_EQ(Cli(f + " " + f + Outputs() + " --crop-borders", &out), 0) << out;
  // Last bright row 99: 21 rows below it; the cut snaps to rows 24..95.
  EXPECT_NE(out.find("left: top 20, bottom 21\nright: top 20, bottom 21\n"), std::string::npos) << out;
  EXPECT_EQ(Load("lo.png").Height(), 72);
  EXPECT_TRUE(SameBytes(Load("ro.png"), Rows(framed, 24, 72)));
}

TEST_F(CliAlign, ErrorsExitNonZeroWithAReason) {
  const std::string l = Save(test::MakeTexture(64, 48, 1), "l.png");
  const std::string rgba = Save(test::MakeTexture(64, 48, 2, 4), "rgba.png");
  struct Case {
    std::string args;
    int rc;
    std::string says;
  } cases[] = {
      {l + " " + l + Outputs(), 2, "give exactly one of --vertical, --rotate, --crop-borders"},
      {l + " " + l + Outputs() + " --vertical --rotate", 2, "give exactly one of"},
      {l + " " + P("missing.png") + Outputs() + " --vertical", 1, "error: no such file: " + P("missing.png")},
      {l + " " + rgba + Outputs() + " --rotate", 1,
       "The two images must have the same colour depth. Use the Add/Remove alpha function to achieve this."},
      {l + " " + l + " " + P("lo.xyz") + " " + P("ro.png") + " --vertical", 2, "unknown output type"},
      {l + " " + l + " " + P("lo.png") + " --vertical", 2, "error:"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Cli(c.args, &out), c.rc) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
  }
  // Nothing was written by the refused runs.
  EXPECT_FALSE(std::ifstream(P("lo.png")).good());
}

}  // namespace
}  // namespace vist
