// Depth maps matched to their picture, and sharpened.
#include <gtest/gtest.h>

#include <random>

#include "depth/match_depth.h"
#include "depth/match_walk.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using depthkernel::kMatchWalkForms;
using test::MakeImage;
using test::Px;

Image Grey(int w, int h, const std::function<int(int, int)>& f, int channels = 3) {
  return MakeImage(w, h, channels, [&](int x, int y, int c) { return c == 3 ? 255 : f(x, y); });
}

// A guide with flat regions and sharp colour edges, and some noise (none:
// edges only between the regions, so the walks run long).
Image Guide(int w, int h, uint32_t seed, int channels = 3, int noiseLevel = 24) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> noise(static_cast<size_t>(w) * h * 4);
  for (auto& n : noise) n = noiseLevel > 0 ? rng() % noiseLevel : 0;
  return MakeImage(w, h, channels, [&](int x, int y, int c) {
    const int region = (x * 3 / w) + 3 * (y * 2 / h);
    return static_cast<uint8_t>((region * 37 + c * 60) % 200 + noise[(y * w + x) * 4 + c]);
  });
}

TEST(MatchDepthMap, UniformDepthStaysUniformForEveryOption) {
  Image guide = Guide(48, 40, 3);
  for (int option : {1, 2, 3, 4, 9}) {
    Image depth = Grey(48, 40, [](int, int) { return 90; });
    MatchDepthMap(guide, depth, option, true);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 48; ++x) ASSERT_EQ(Px(depth, x, y, 0), 90) << option << " " << x << "," << y;
  }
}

TEST(MatchDepthMap, OptionZeroLeavesMapAndShowsNoProgress) {
  test::FakeHost host;
  Image guide = Guide(30, 20, 1);
  Image depth = Grey(30, 20, [](int x, int y) { return x * 7 + y; }), before;
  before.CopyFrom(depth);
  MatchDepthMap(guide, depth, 0, false);
  EXPECT_TRUE(test::SameBytes(depth, before));
  EXPECT_EQ(host.progressStarts, 0);
  MatchDepthMap(guide, depth, 1, false);
  EXPECT_EQ(host.progressTask, "Matching depthmap");
  EXPECT_EQ(host.progressTotal, 20);
  EXPECT_EQ(host.progressEnds, 1);
}

TEST(MatchDepthMap, NonGreyDepthGivesNoSamplesAndBlack) {
  Image guide = Guide(20, 16, 2);
  Image depth = MakeImage(20, 16, 3, [](int, int, int c) { return 100 + c; });
  MatchDepthMap(guide, depth, 1, true);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(Px(depth, x, y, 1), 0);
}

TEST(MatchDepthMap, DepthEdgeSnapsToColourEdge) {
  // Guide: a colour edge at column 30. Depth: its edge misplaced at 24.
  Image guide = MakeImage(60, 40, 3, [](int x, int, int c) { return x < 30 ? 40 + c : 210 - c; });
  Image depth = Grey(60, 40, [](int x, int) { return x < 24 ? 200 : 50; });
  MatchDepthMap(guide, depth, 1, true);
  // Pixels between the two edges now lean to the far value of their colour region.
  EXPECT_LT(Px(depth, 28, 20, 0), 125);
  EXPECT_GT(Px(depth, 10, 20, 0), 190);
  EXPECT_LT(Px(depth, 45, 20, 0), 55);
}

TEST(MatchDepthMap, InvalidOptionIsLoggedAndUsesTheQuickRadius) {
  test::LogCapture log;
  Image guide = Guide(40, 300, 5);
  Image d1 = Grey(40, 300, [](int x, int y) { return (x * 5 + y) & 255; }), d2;
  d2.CopyFrom(d1);
  MatchDepthMap(guide, d1, 7, true);
  MatchDepthMap(guide, d2, 1, true);
  EXPECT_TRUE(log.Contains("Invalid post processing option. MatchDepthMap: 7\n"));
  EXPECT_TRUE(test::SameBytes(d1, d2));
  EXPECT_EQ(MatchRadius(7, 300), 10);
  EXPECT_EQ(MatchRadius(-1, 90), 6);  // kept within height / 15
  EXPECT_EQ(MatchRadius(3, 300), 20);
}

// The lane-parallel forms against the plain walks, on odd sizes (partial
// lane groups), both channel counts, dense and sparse edges, radii up to the
// picture's size.
TEST(MatchDepthMap, FastFormsGiveTheReferenceBytes) {
  std::mt19937 rng(23);
  struct Case {
    int w, h, channels, option, noise;
  } cases[] = {{37, 29, 3, 1, 24}, {45, 33, 4, 2, 24}, {23, 61, 3, 4, 24}, {19, 45, 4, 3, 24},
               {70, 24, 3, 2, 24}, {9, 11, 3, 1, 24},  {83, 50, 3, 2, 0},  {61, 47, 4, 2, 3}};
  for (const Case& k : cases) {
    Image guide = Guide(k.w, k.h, rng(), k.channels, k.noise);
    std::vector<uint8_t> noise(static_cast<size_t>(k.w) * k.h);
    for (auto& n : noise) n = rng() & 255;
    // Mostly grey depth with some coloured (unusable) pixels.
    Image depth = MakeImage(k.w, k.h, k.channels, [&](int x, int y, int c) -> uint8_t {
      const uint8_t v = noise[y * k.w + x];
      if (c == 3) return 255;
      return (v % 13 == 0 && c == 1) ? v / 2 : v;
    });
    Image ref;
    ref.CopyFrom(depth);
    {
      const cpu::FamilyBase::Force reference(kMatchWalkForms, 0);
      MatchDepthMap(guide, ref, k.option, true);
    }
    for (int form : kMatchWalkForms.Runnable()) {
      if (form == 0) continue;
      const cpu::FamilyBase::Force forced(kMatchWalkForms, form);
      Image fast;
      fast.CopyFrom(depth);
      MatchDepthMap(guide, fast, k.option, true);
      EXPECT_TRUE(test::SameBytes(fast, ref))
          << k.w << "x" << k.h << " option " << k.option << " form " << kMatchWalkForms.FormName(form);
    }
  }
}

// A guide of another channel count is conformed to the depth map first; a
// picture may also guide its own matching (the result is written in place).
TEST(MatchDepthMap, GuideIsConformedAndMayBeTheDepthMapItself) {
  Image guide4 = Guide(41, 37, 8, 4), guide3;
  guide3.CopyFrom(guide4);
  guide3.RemoveAlpha();
  Image depth = Grey(41, 37, [](int x, int y) { return (x * 9 + y * 5) & 255; }), d4, d3;
  d4.CopyFrom(depth);
  d3.CopyFrom(depth);
  MatchDepthMap(guide4, d4, 2, true);
  MatchDepthMap(guide3, d3, 2, true);
  EXPECT_TRUE(test::SameBytes(d4, d3));
  EXPECT_FALSE(test::SameBytes(d3, depth));

  Image self, selfGuide;
  self.CopyFrom(depth);
  selfGuide.CopyFrom(depth);
  MatchDepthMap(self, self, 1, true);
  MatchDepthMap(selfGuide, depth, 1, true);
  EXPECT_TRUE(test::SameBytes(self, depth));
}

TEST(SharpenDepthmap, FallingRunsTakeTheValueTheyFellFrom) {
  const int row[] = {10, 20, 30, 25, 20, 35};
  const int want[] = {10, 20, 30, 30, 30, 35};
  Image d = Grey(6, 4, [&](int x, int) { return row[x]; });
  SharpenDepthmap(d);  // four rows: the row pass only
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(Px(d, x, y, c), want[x]);
}

TEST(SharpenDepthmap, ColumnPassDilatesOverFiveRowsAwayFromTheBorders) {
  Image d = Grey(3, 9, [](int, int y) { return y == 4 ? 200 : 10; });
  SharpenDepthmap(d);
  const int want[] = {10, 10, 200, 200, 200, 200, 200, 10, 10};
  for (int y = 0; y < 9; ++y) EXPECT_EQ(Px(d, 1, y, 0), want[y]) << y;
  Image e = Grey(3, 6, [](int, int y) { return y == 0 ? 200 : 10; });
  SharpenDepthmap(e);  // rows 0, 1, H-2, H-1 keep their row-pass values
  EXPECT_EQ(Px(e, 0, 1, 0), 10);
  EXPECT_EQ(Px(e, 0, 2, 0), 200);
}

}  // namespace
}  // namespace vist
