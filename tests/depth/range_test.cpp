// "Create Depthmap" beyond the fixed range: the default run unchanged, the
// range setting with its grey scale, the disparity in pixels and the
// left-right check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "depth/depth_engine.h"
#include "depth/disparity.h"
#include "image/imagefile.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::MakeImage;
using test::Px;

// FNV-1a over the picture's pixel bytes, row by row (not the row padding).
uint64_t Checksum(const Image& img) {
  uint64_t h = 1469598103934665603ull;
  const size_t n = static_cast<size_t>(img.Width()) * img.BytesPerPixel();
  for (int y = 0; y < img.Height(); ++y)
    for (size_t i = 0; i < n; ++i) h = (h ^ img.Row(y)[i]) * 1099511628211ull;
  return h;
}

// A textured picture and its right view: background at disparity 6, a box at 14.
void BoxPair(Image& left, Image& right) {
  left = test::MakeTexture(200, 120, 3);
  right = MakeImage(200, 120, 3, [&](int x, int y, int c) {
    const int d = (x > 60 && x < 120 && y > 30 && y < 90) ? 14 : 6;
    return x + d < 200 ? Px(left, x + d, y, c) : uint8_t(0);
  });
}

// A smooth picture given as a function of a continuous column, so that a view
// shifted by a fraction of a pixel is sampled exactly rather than interpolated.
double Smooth(double x, int y, int c) {
  return 128 + 50 * std::sin(0.37 * x + 0.21 * y + 1.3 * c) + 35 * std::sin(0.11 * x - 0.29 * y + 0.7 * c) +
         20 * std::sin(0.83 * x + 0.05 * y * y + c);
}

// The left view and its right view for a plane at disparity d.
void PlanePair(int w, int h, double d, Image& left, Image& right) {
  left = MakeImage(w, h, 3, [](int x, int y, int c) { return static_cast<uint8_t>(std::lround(Smooth(x, y, c))); });
  right = MakeImage(w, h, 3, [&](int x, int y, int c) {
    return static_cast<uint8_t>(std::lround(Smooth(x + d, y, c)));
  });
}

// The grey maps of the program as it was before the range setting existed:
// any change to the default run shows here. Computed once with that code.
TEST(DepthDefault, SameBytesAsTheFixedRangeProgram) {
  struct Case {
    const char* name;
    bool cones, fast;
    uint64_t checksum;
  };
  const Case cases[] = {{"synthetic box", false, false, 0x0fbe5ca3f06056eaull},
                        {"Cones", true, false, 0xe95772e762d262afull},
                        {"Cones, fast", true, true, 0xd825ef68b02695c7ull}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image left, right;
    if (c.cones) {
      const std::string l = test::TestDataPath("real/cones_left.png"), r = test::TestDataPath("real/cones_right.png");
      if (l.empty() || r.empty()) continue;  // only the synthetic pair without the test data
      ASSERT_TRUE(LoadImage(l, left));
      ASSERT_TRUE(LoadImage(r, right));
    } else {
      BoxPair(left, right);
    }
    Image l2, r2, l3, r3;
    l2.CopyFrom(left), r2.CopyFrom(right), l3.CopyFrom(left), r3.CopyFrom(right);
    ASSERT_TRUE(CreateDepthmap(left, right, true, c.fast));
    EXPECT_EQ(Checksum(right), c.checksum);
    // Default settings, and a range of ten per cent spelled out, are the same run.
    ASSERT_TRUE(CreateDepthmap(l2, r2, true, c.fast, DepthmapSettings{}));
    EXPECT_EQ(Checksum(r2), c.checksum);
    DepthmapSettings ten;
    ten.searchFraction = static_cast<float>(10 / 100.0);
    ASSERT_TRUE(CreateDepthmap(l3, r3, true, c.fast, ten));
    EXPECT_EQ(Checksum(r3), c.checksum);
  }
}

// Planes at shifts inside and beyond the default range (30 pixels here): a
// wider range finds them and scales the grey by it, (int)((d / (2 s0) + 0.5) x 255).
TEST(DepthRange, GreyScaleFollowsTheRange) {
  struct Case {
    float fraction;
    int shift, grey;
  };
  // W = 300: s0 = 30 at 10 %, 60 at 20 %, 90 at 30 %.
  const Case cases[] = {{0.1f, 12, 178}, {0.1f, 28, 246}, {0.2f, 45, 223}, {0.2f, 12, 153}, {0.3f, 45, 191}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fraction << " " << c.shift);
    const int s0 = static_cast<int>(300 * c.fraction);
    ASSERT_EQ(c.grey, std::min(255, static_cast<int>((c.shift / (2.0 * s0) + 0.5) * 255)));
    Image left = test::MakeTexture(300, 100, 5), right = MakeImage(300, 100, 3, [&](int x, int y, int ch) {
      return x + c.shift < 300 ? Px(left, x + c.shift, y, ch) : uint8_t((x * 37 + y * 11) & 255);
    });
    DepthmapSettings s;
    s.searchFraction = c.fraction;
    ASSERT_TRUE(CreateDepthmap(left, right, true, false, s));
    long off = 0, n = 0;
    for (int y = 20; y < 80; ++y)
      for (int x = c.shift + 20; x < 280; ++x, ++n) off += Px(right, x, y, 0) != c.grey;
    EXPECT_LT(off, n / 50) << "of " << n;
  }
}

// Planes at whole and fractional disparities: the disparity in pixels comes
// out to a fraction of a pixel, and asking for it leaves the grey map alone.
TEST(DepthPrecise, SubPixelDisparityOfPlanes) {
  for (double d : {7.0, 7.25, 7.5, 18.75, 31.4}) {
    SCOPED_TRACE(d);
    Image left, right, l2, r2;
    PlanePair(320, 90, d, left, right);
    l2.CopyFrom(left), r2.CopyFrom(right);
    DepthmapSettings s;
    s.searchFraction = 0.15f;
    DepthmapPrecise p;
    ASSERT_TRUE(CreateDepthmap(left, right, true, false, s, &p));
    ASSERT_EQ(p.disparity.width, 320);
    ASSERT_EQ(p.disparity.height, 90);
    EXPECT_TRUE(p.occluded.empty());
    double sum = 0, worst = 0;
    long n = 0;
    for (int y = 10; y < 80; ++y)
      for (int x = 48; x < 300; ++x, ++n) {
        const double e = p.disparity.At(x, y) - d;
        sum += e;
        worst = std::max(worst, std::abs(e));
      }
    EXPECT_LT(std::abs(sum / n), 0.08);
    EXPECT_LT(worst, 0.3);
    ASSERT_TRUE(CreateDepthmap(l2, r2, true, false, s));
    EXPECT_TRUE(test::SameBytes(right, r2));
  }
}

// A near box over a background: the strip of background beside the box that
// the right view cannot see is marked and takes the background's disparity.
TEST(DepthLeftRight, OccludedStripIsMarkedAndFilledFromTheBackground) {
  const int w = 320, h = 160, far = 5, near = 17, bx0 = 140, bx1 = 220;
  std::mt19937 rng(3);
  std::vector<uint8_t> tex(static_cast<size_t>(w) * h * 3);
  for (auto& t : tex) t = static_cast<uint8_t>(rng() & 255);
  auto disparity = [&](int x, int y) { return x >= bx0 && x < bx1 && y >= 40 && y < 120 ? near : far; };
  Image left = MakeImage(w, h, 3, [&](int x, int y, int c) { return tex[((y / 2) * w + x / 2) * 3 + c]; });
  Image right = MakeImage(w, h, 3, [&](int x, int y, int c) {
    for (int d : {near, far})
      if (x + d < w && disparity(x + d, y) == d) return Px(left, x + d, y, c);
    return uint8_t(rng() & 255);
  });
  DepthmapSettings s;
  s.searchFraction = 0.15f;
  s.lrCheck = true;
  DepthmapPrecise p;
  ASSERT_TRUE(CreateDepthmap(left, right, true, false, s, &p));
  ASSERT_EQ(p.occluded.size(), static_cast<size_t>(w) * h);
  // Left of the box, columns bx0 - (near - far) .. bx0 show background the right view has behind the box.
  long stripMarked = 0, strip = 0, elsewhereMarked = 0, elsewhere = 0, stripFar = 0, surface = 0, surfaceRight = 0;
  for (int y = 44; y < 116; ++y)
    for (int x = 24; x < w - 8; ++x) {
      const bool inStrip = x >= bx0 - (near - far) + 2 && x < bx0 - 2;
      // Beside the box's right edge the right view has its own hidden strip,
      // where its matches are unsure; marks there are allowed.
      const bool nearEdge = (x >= bx0 - (near - far) - 4 && x < bx0 + 4) || (x >= bx1 - 4 && x < bx1 + 24);
      const bool marked = p.occluded[static_cast<size_t>(y) * w + x] != 0;
      if (inStrip) {
        ++strip, stripMarked += marked;
        stripFar += std::abs(p.disparity.At(x, y) - far) <= 1.0;
      } else if (!nearEdge) {
        ++elsewhere, elsewhereMarked += marked;
      }
      // Everywhere the disparity is that of the surface the pixel shows.
      if (!nearEdge && !inStrip) ++surface, surfaceRight += std::abs(p.disparity.At(x, y) - disparity(x, y)) <= 1.0;
    }
  EXPECT_GT(stripMarked, strip * 8 / 10);
  EXPECT_LT(elsewhereMarked, elsewhere / 50);
  EXPECT_GT(stripFar, strip * 8 / 10);
  EXPECT_GT(surfaceRight, surface * 98 / 100);
  // The grey map follows: the strip is as dark as the background beside it.
  EXPECT_NEAR(Px(right, bx0 - 10, 80, 0), Px(right, 60, 80, 0), 4);
}

// The per-pixel match on its own: a start up to the radius off finds the
// plane, in both directions; pixels left out keep their start and report no cost.
TEST(DepthPrecise, PerPixelMatchFindsThePlaneWithinItsRadius) {
  Image left, right;
  PlanePair(160, 40, 9.5, left, right);
  for (int sign : {1, -1})
    for (float start : {6.5f, 9.5f, 12.5f}) {
      SCOPED_TRACE(testing::Message() << sign << " " << start);
      // The right view is the left one's partner; seen from the right, the left view lies the other way.
      const Image& a = sign > 0 ? left : right;
      const Image& b = sign > 0 ? right : left;
      DisparityMap d{160, 40, std::vector<float>(160 * 40, start)};
      std::vector<uint8_t> only(d.d.size(), 1);
      for (int y = 0; y < 40; ++y) only[static_cast<size_t>(y) * 160 + 80] = 0;
      std::vector<int> cost;
      RefineDisparity(a, b, sign, 3, d, &cost, &only);
      for (int y = 4; y < 36; ++y)
        for (int x = 20; x < 140; ++x) {
          const size_t i = static_cast<size_t>(y) * 160 + x;
          if (x == 80) {
            ASSERT_EQ(d.d[i], start);
            ASSERT_EQ(cost[i], std::numeric_limits<int>::max());
          } else {
            ASSERT_NEAR(d.d[i], 9.5, 0.3) << x << "," << y;
            ASSERT_LT(cost[i], std::numeric_limits<int>::max());
          }
        }
    }
}

// Pictures too small for a search range, or for the matching window, still
// give a depth map and a disparity map of their own size.
TEST(DepthPrecise, TinyPicturesGiveMapsOfTheirSize) {
  for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {9, 5}, {2, 40}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    Image left = test::MakeTexture(w, h, 7), right = test::MakeTexture(w, h, 8);
    DepthmapSettings s;
    s.searchFraction = 0.5f;
    s.lrCheck = true;
    DepthmapPrecise p;
    ASSERT_TRUE(CreateDepthmap(left, right, true, false, s, &p));
    EXPECT_EQ(right.Width(), w);
    EXPECT_EQ(p.disparity.width, w);
    EXPECT_EQ(p.disparity.height, h);
    EXPECT_EQ(p.disparity.d.size(), static_cast<size_t>(w) * h);
    EXPECT_EQ(p.occluded.size(), static_cast<size_t>(w) * h);
    for (float d : p.disparity.d) EXPECT_TRUE(std::isfinite(d));
  }
}

// The pieces of the check on hand-made maps: which pixels fail, and which
// side a hole takes its value from.
TEST(DepthLeftRight, CheckAndFillOnSmallMaps) {
  DisparityMap l{6, 1, {1, 1, 3, 3, 3, 1}}, r{6, 1, {1, 3, 3, 3, 1, 1}};
  std::vector<uint8_t> marked;
  // x = 0 and 2 match outside the right view, x = 3 finds 1 there; x = 1, 4 and 5 agree.
  EXPECT_EQ(CheckLeftRight(l, r, 1.0f, marked), 3);
  EXPECT_EQ(marked, (std::vector<uint8_t>{1, 0, 1, 1, 0, 0}));
  DisparityMap f{7, 2, {2, 9, 9, 6, 9, 9, 4, 9, 9, 9, 9, 9, 9, 9}};
  FillFromBackground(f, {0, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(f.d, (std::vector<float>{2, 2, 2, 6, 4, 4, 4, 9, 9, 9, 9, 9, 9, 9}));
}

}  // namespace
}  // namespace vist
