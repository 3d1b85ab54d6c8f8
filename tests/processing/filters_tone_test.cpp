// Tone and colour filters on small pictures made here, expected bytes worked
// out from each filter's rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "processing/building_blocks.h"
#include "processing/convolution.h"
#include "processing/edges.h"
#include "processing/hsl.h"
#include "processing/pixel_ops.h"
#include "processing/tone.h"
#include "support/fake_host.h"
#include "support/fixtures.h"
#include "support/session.h"

namespace vist {
namespace {

using test::MakeImage;
using test::MakeTexture;
using test::Px;
using test::SameBytes;

Image Flat(int w, int h, uint8_t r, uint8_t g, uint8_t b, int channels = 3) {
  return MakeImage(w, h, channels, [=](int, int, int c) -> uint8_t { return c == 0 ? r : c == 1 ? g : c == 2 ? b : 77; });
}

class Tone : public ::testing::Test {
 protected:
  void SetUp() override { test::TestSession().pool.Reset(); }
  static void Run(Image& l, Image& r, int id, std::array<float, 6> p = {}, bool fast = false) {
    const int slot = test::TestSession().pool.Take();
    test::TestSession().pool.At(slot).p = p;
    test::RunFilter(l, r, id, true, fast, slot);
  }
  test::FakeHost host_;
};

TEST_F(Tone, LumaGreyOfPureColours) {
  const struct {
    uint8_t r, g, b, grey;
  } cases[] = {{255, 0, 0, 56}, {0, 255, 0, 180}, {0, 0, 255, 18}, {255, 255, 255, 255}, {10, 20, 30, 18}};
  for (auto c : cases) {
    Image l = Flat(2, 2, c.r, c.g, c.b, 4), r;
    Run(l, r, 10);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(Px(l, 1, 1, ch), c.grey);
    EXPECT_EQ(Px(l, 1, 1, 3), 77);
  }
}

TEST_F(Tone, InvertTwiceRestores) {
  Image l = MakeTexture(9, 4, 1), r = MakeTexture(9, 4, 2, 4);
  Image l0, r0;
  l0.CopyFrom(l);
  r0.CopyFrom(r);
  Run(l, r, 8);
  EXPECT_EQ(Px(l, 3, 2, 1), 255 - Px(l0, 3, 2, 1));
  EXPECT_EQ(Px(r, 3, 2, 3), Px(r0, 3, 2, 3));
  Run(l, r, 8);
  EXPECT_TRUE(SameBytes(l, l0));
  EXPECT_TRUE(SameBytes(r, r0));
}

TEST_F(Tone, AutoScaleStretchesAndFollowsARunningGainOnVideo) {
  // Values 50..200: minus 50, then gain 255 / (150 | 1) = 255 / 151.
  auto make = [] { return MakeImage(4, 4, 3, [](int x, int y, int) { return static_cast<uint8_t>(50 + 10 * (x + 4 * y)); }); };
  Image l = make(), r;
  Run(l, r, 6);
  EXPECT_EQ(Px(l, 0, 0, 0), 0);
  EXPECT_EQ(Px(l, 3, 3, 0), 253);
  EXPECT_EQ(Px(l, 1, 0, 0), static_cast<int>(10 * (255.0f / 151)));

  test::TestSession().running = FilterRunState{};
  Image a = make(), b = make();
  Run(a, b, 6, {}, true);
  const float g1 = 1.0f * 0.95f + (255.0f / 151) * 0.05f;  // left first
  const float g2 = g1 * 0.95f + (255.0f / 151) * 0.05f;
  EXPECT_FLOAT_EQ(test::TestSession().running.autoScaleGain, g2);
  EXPECT_EQ(Px(a, 3, 3, 0), static_cast<int>(150 * g1));
  EXPECT_EQ(Px(b, 3, 3, 0), static_cast<int>(150 * g2));
}

TEST_F(Tone, GammaLevels) {
  Image ramp = MakeImage(16, 16, 4, [](int x, int y, int c) -> uint8_t { return c == 3 ? 9 : static_cast<uint8_t>(x + 16 * y); });
  Image l, r;
  l.CopyFrom(ramp);
  Run(l, r, 43, {0, 255, 1.0f});
  EXPECT_TRUE(SameBytes(l, ramp));

  l = Flat(2, 2, 64, 64, 64);
  Run(l, r, 43, {0, 255, 2.0f});
  EXPECT_EQ(Px(l, 0, 0, 0), 127);

  // Levels 100..200: v - 100 times 2.55.
  l.CopyFrom(ramp);
  Run(l, r, 43, {100, 200, 1.0f});
  EXPECT_EQ(Px(l, 10, 9, 0), static_cast<int>((154 - 100) * (255.0f / 100)));  // 154 = 10 + 144
  EXPECT_EQ(Px(l, 0, 0, 0), 0);
  EXPECT_EQ(Px(l, 15, 15, 0), 255);

  for (std::array<float, 6> p : {std::array<float, 6>{100, 100, 1.0f}, {200, 100, 1.0f}}) {
    l.CopyFrom(ramp);
    Run(l, r, 43, p);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        for (int c = 0; c < 3; ++c) ASSERT_EQ(Px(l, x, y, c), 0);
        ASSERT_EQ(Px(l, x, y, 3), 9);
      }
  }
}

TEST_F(Tone, GammaLevelsInOnePassMatchesItsThreeSteps) {
  // Levels and gamma are one table pass; the reference is the three steps
  // they are made of, each as its per-pixel rule: subtract the minimum
  // (clamped), the gain (truncated; a product that is not finite is black),
  // the gamma curve. Odd widths (the row is looked up eight bytes at a time),
  // both channel counts (alpha stays), equal and crossed levels (an infinite
  // or negative gain).
  const struct {
    int minimum, maximum;
    float gamma;
  } cases[] = {{0, 255, 1.0f}, {12, 235, 1.4f}, {100, 100, 1.0f}, {200, 100, 0.5f}, {-20, 300, 2.2f}, {0, 1, 0.3f}};
  std::mt19937 rng(3);
  for (const auto& k : cases)
    for (int w : {1, 2, 3, 5, 8, 11, 37})
      for (int channels : {3, 4}) {
        Image a = MakeImage(w, 3, channels, [&](int, int, int) { return static_cast<uint8_t>(rng()); }), b;
        b.CopyFrom(a);
        GammaLevels(a, k.minimum, k.maximum, k.gamma);
        const float gain = 255.0f / static_cast<float>(k.maximum - k.minimum);
        for (int y = 0; y < b.Height(); ++y)
          for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
              uint8_t& v = b.Row(y)[x * channels + c];
              v = static_cast<uint8_t>(std::clamp(v - k.minimum, 0, 255));
              const float p = v * gain;
              v = std::isfinite(p) ? ClampTrunc(p) : 0;
              v = ClampTrunc(std::pow(v * 0.003921569f, 1.0f / k.gamma) * 255.0f);
            }
        ASSERT_TRUE(SameBytes(a, b)) << k.minimum << ".." << k.maximum << " gamma " << k.gamma << " width " << w
                                     << " channels " << channels;
      }
}

TEST_F(Tone, SaturationOfColoursAndGreys) {
  const struct {
    uint8_t r, g, b, sat;
  } cases[] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {128, 128, 128, 0}, {0, 0, 0, 0}, {200, 100, 50, 150}, {255, 255, 0, 255}};
  for (auto c : cases) {
    Image l = Flat(3, 1, c.r, c.g, c.b), r;
    Run(l, r, 25);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(Px(l, 2, 0, ch), c.sat) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST_F(Tone, FindEdgesOfAFlatPictureAndOfAStep) {
  Image flat = Flat(12, 10, 90, 90, 90), none;
  Run(flat, none, 28);
  // Inside the picture a flat area has no edge. (The outer one-pixel frame
  // sees only part of the kernel, or the other end of a row, and is not
  // looked at.)
  for (int y = 1; y < 9; ++y)
    for (int x = 1; x < 11; ++x) ASSERT_EQ(Px(flat, x, y, 0), 0) << x << "," << y;

  // Black columns 0..5, white 6..11: the columns either side of the step turn
  // white, the rest of the inside stays black.
  Image step = MakeImage(12, 10, 3, [](int x, int, int) -> uint8_t { return x < 6 ? 0 : 255; });
  Image copy;
  copy.CopyFrom(step);
  Run(copy, step, 28);  // both images: right first, then left
  for (const Image* img : {&copy, &step})
    for (int y = 1; y < 9; ++y)
      for (int x = 1; x < 11; ++x) {
        const int expect = x == 5 || x == 6 ? 255 : 0;
        ASSERT_EQ(Px(*img, x, y, 0), expect) << x << "," << y;
        ASSERT_EQ(Px(*img, x, y, 2), expect);
      }
}

TEST_F(Tone, FindEdgesInOnePassAndAsAMaskMatchTheStepByStepForm) {
  // Random bytes (alpha too, which must come through), soft gradients where
  // the threshold decides, and a step; odd and tiny sizes.
  const struct {
    int w, h;
    // Heights from 33 on are worked in several bands of rows.
  } sizes[] = {{1, 1}, {2, 2}, {3, 5}, {7, 3}, {33, 9}, {130, 17}, {9, 33}, {5, 66}, {31, 97}, {4, 300}};
  std::mt19937 rng(29);
  for (const auto& sz : sizes)
    for (int channels : {3, 4})
      for (int kind = 0; kind < 3; ++kind) {
        Image a = MakeImage(sz.w, sz.h, channels, [&](int x, int y, int c) -> uint8_t {
          if (kind == 0 || c == 3) return static_cast<uint8_t>(rng());
          if (kind == 1) return static_cast<uint8_t>(4 * x + 3 * y + 20 * c + (rng() & 7));
          return x < sz.w / 2 ? 10 : 240;
        });
        Image b;
        b.CopyFrom(a);
        // The mask form (read from the untouched picture) marks the pixels
        // the reference turns white.
        std::vector<uint8_t> mask(static_cast<size_t>(sz.w) * sz.h, 7);
        FindEdgesMask(a, mask.data());
        FindEdges(a);
        FindEdgesReference(b);
        ASSERT_TRUE(SameBytes(a, b)) << sz.w << "x" << sz.h << " channels " << channels << " kind " << kind;
        for (int y = 0; y < sz.h; ++y)
          for (int x = 0; x < sz.w; ++x)
            ASSERT_EQ(mask[static_cast<size_t>(y) * sz.w + x], Px(b, x, y, 0) == 255 ? 1 : 0)
                << sz.w << "x" << sz.h << " channels " << channels << " kind " << kind << " at " << x << "," << y;
      }
}

TEST_F(Tone, SmoothKeepsFlatPicturesAndAveragesOthers) {
  for (int v : {0, 1, 77, 100, 128, 200, 254, 255}) {
    Image l = Flat(7, 5, static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)), l0, r;
    l0.CopyFrom(l);
    Run(l, r, 42);
    ASSERT_TRUE(SameBytes(l, l0)) << v;
  }
  // One bright pixel in the middle of black: (2 x 255) / 8.8 at the centre,
  // (1 x 255) / 8.8 beside it, (0.7 x 255) / 8.8 diagonally.
  Image dot = MakeImage(5, 5, 3, [](int x, int y, int) -> uint8_t { return x == 2 && y == 2 ? 255 : 0; }), r;
  Run(dot, r, 42);
  EXPECT_EQ(Px(dot, 2, 2, 0), static_cast<int>(510 / 8.8));
  EXPECT_EQ(Px(dot, 1, 2, 1), static_cast<int>(255 / 8.8));
  EXPECT_EQ(Px(dot, 1, 1, 2), static_cast<int>(0.7 * 255 / 8.8));
  EXPECT_EQ(Px(dot, 0, 0, 0), 0);
}

TEST_F(Tone, ConvolutionFastFormMatchesTheReference) {
  // The kernels the filters use (Smooth, the two edge kernels, the sharpening
  // pass) and ones that take each other route: fractions not normalised or
  // negative, two fraction values, whole weights too large for 16-bit sums, an
  // all-zero kernel and 1 / 3 (a grid too fine for the fast route).
  const std::array<float, 9> kernels[] = {{0.7f, 1, 0.7f, 1, 2, 1, 0.7f, 1, 0.7f},
                                          {-1, 0, 1, -2, 0, 2, -1, 0, 1},
                                          {1, 2, 1, 0, 0, 0, -1, -2, -1},
                                          {-1, -1, -1, -1, 10, -1, -1, -1, -1},
                                          {0.25f, -0.5f, 0.25f, 3, -0.5f, 0, 0.25f, 1, 0.25f},
                                          {0.1f, 0.2f, 0.1f, 0, 1, 0, 0.1f, 0.2f, 0.1f},
                                          {100, -50, 0, 7, 100, 0, 0, 0, 1},
                                          {0, 0, 0, 0, 0, 0, 0, 0, 0},
                                          {1 / 3.0f, 0, 0, 0, 1 / 3.0f, 0, 0, 0, 1 / 3.0f},
                                          {0, 0, 0, 0, 1, 0, 0, 0, 0}};
  const struct {
    int w, h;
    // Heights from 33 on are convolved in place in several bands of rows.
  } sizes[] = {{1, 1}, {2, 3}, {3, 4}, {5, 2}, {6, 5}, {17, 3}, {64, 4}, {131, 7}, {3, 33}, {7, 65}, {2, 130}, {5, 290}};
  std::mt19937 rng(11);
  for (const auto& k : kernels)
    for (const auto& sz : sizes)
      for (int channels : {3, 4})
        for (bool flat : {false, true})
          for (bool absolute : {false, true})
            for (bool normalise : {false, true}) {
              // Random bytes (alpha too), or one level everywhere: there the
              // normalised sums divide exactly.
              const uint8_t level = static_cast<uint8_t>(rng());
              Image a = MakeImage(sz.w, sz.h, channels,
                                  [&](int, int, int) { return flat ? level : static_cast<uint8_t>(rng()); });
              Image b;
              b.CopyFrom(a);
              Convolve(a, k, absolute, normalise);
              ConvolveReference(b, k, absolute, normalise);
              ASSERT_TRUE(SameBytes(a, b)) << "kernel " << (&k - kernels) << " size " << sz.w << "x" << sz.h
                                           << " channels " << channels << " flat " << flat << " absolute "
                                           << absolute << " normalise " << normalise;
            }
  // The edge rule: at the left edge the neighbour is the end of the previous
  // row. Kernel picking only the left neighbour, unnormalised.
  Image img = MakeImage(3, 2, 3, [](int x, int y, int) { return static_cast<uint8_t>(10 * (x + 3 * y) + 1); });
  Convolve(img, {0, 0, 0, 1, 0, 0, 0, 0, 0}, false, false);
  EXPECT_EQ(Px(img, 0, 1, 0), 21);  // pixel (2, 0)
  EXPECT_EQ(Px(img, 0, 0, 0), 0);   // nothing before the first pixel
  EXPECT_EQ(Px(img, 2, 1, 0), 41);
}

TEST_F(Tone, MatchGivesTheFlatterImageTheOthersSpread) {
  Image a = MakeTexture(10, 8, 4), b;
  b.CopyFrom(a);
  Image a0;
  a0.CopyFrom(a);
  Run(a, b, 5);
  EXPECT_TRUE(SameBytes(a, a0));
  EXPECT_TRUE(SameBytes(b, a0));

  // Left 0/100 in a check pattern (mean 50, deviation 50), right 40/60
  // (mean 50, deviation 10): the right is stretched by 5 about 50.
  Image l = MakeImage(4, 4, 3, [](int x, int y, int) -> uint8_t { return (x + y) % 2 ? 100 : 0; });
  Image r = MakeImage(4, 4, 3, [](int x, int y, int) -> uint8_t { return (x + y) % 2 ? 60 : 40; });
  Run(l, r, 5);
  EXPECT_EQ(Px(r, 0, 0, 0), 0);
  EXPECT_EQ(Px(r, 1, 0, 1), 100);
  EXPECT_EQ(Px(l, 1, 0, 1), 100);
  // With fast the right follows the left even when it has more contrast:
  // right 0/100 takes the left's 40/60.
  l = MakeImage(4, 4, 3, [](int x, int y, int) -> uint8_t { return (x + y) % 2 ? 60 : 40; });
  r = MakeImage(4, 4, 3, [](int x, int y, int) -> uint8_t { return (x + y) % 2 ? 100 : 0; });
  Run(l, r, 5, {}, true);
  EXPECT_EQ(Px(r, 0, 0, 0), 40);
  EXPECT_EQ(Px(r, 1, 0, 0), 60);
  EXPECT_EQ(Px(l, 1, 0, 0), 60);
}

TEST_F(Tone, ColourFilterKeepsTheChosenChannels) {
  Image l = Flat(2, 2, 10, 20, 30, 4), r = Flat(2, 2, 40, 50, 60);
  // Red left only; right keeps green and blue.
  Run(l, r, 16, {1, 0, 0, 1, 0, 1});
  EXPECT_EQ(Px(l, 0, 0, 0), 10);
  EXPECT_EQ(Px(l, 0, 0, 1), 0);
  EXPECT_EQ(Px(l, 0, 0, 2), 0);
  EXPECT_EQ(Px(l, 0, 0, 3), 77);
  EXPECT_EQ(Px(r, 1, 1, 0), 0);
  EXPECT_EQ(Px(r, 1, 1, 1), 50);
  EXPECT_EQ(Px(r, 1, 1, 2), 60);
}

TEST_F(Tone, FindBrightestAndTridelta) {
  Image l = MakeImage(2, 1, 3, [](int x, int, int c) -> uint8_t { return x == 0 ? 100 : static_cast<uint8_t>(c * 10); });
  Image r = MakeImage(2, 1, 3, [](int x, int, int c) -> uint8_t { return x == 0 ? static_cast<uint8_t>(90 + c) : 50; });
  Run(l, r, 29);
  EXPECT_EQ(Px(l, 0, 0, 0), 100);  // 300 > 273: kept
  EXPECT_EQ(Px(l, 1, 0, 0), 50);   // 150 > 30: taken from the right
  EXPECT_EQ(Px(l, 1, 0, 2), 50);

  Image a = MakeImage(3, 2, 3, [](int x, int y, int) { return static_cast<uint8_t>(x + 10 * y); });
  Image b;
  b.CopyFrom(a);
  Run(a, b, 11);
  ASSERT_EQ(a.Width(), 2);
  EXPECT_EQ(Px(a, 0, 0, 0), 10);  // clockwise: the bottom-left comes to the top-left
  EXPECT_EQ(Px(b, 0, 0, 0), 2);   // anticlockwise: the top-right comes there
}

TEST_F(Tone, DeGhostRemovesAGhostEdge) {
  // Both views a flat 100; the right one carries a faint copy (130) of a bar
  // in columns 10..11. Along that difference the mask is set and the bytes are
  // rebuilt from the unmasked 100s around them.
  Image l = Flat(24, 12, 100, 100, 100);
  Image r = MakeImage(24, 12, 3, [](int x, int, int) -> uint8_t { return x == 10 || x == 11 ? 130 : 100; });
  Run(l, r, 30);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 24; ++x)
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(Px(r, x, y, c), 100) << x << "," << y;
        ASSERT_EQ(Px(l, x, y, c), 100) << x << "," << y;
      }
  // A real difference elsewhere is rebuilt from its surroundings too, but the
  // picture away from it stays as it was.
  Image tl = MakeTexture(24, 12, 3), tr;
  tr.CopyFrom(tl);
  Image t0;
  t0.CopyFrom(tl);
  Run(tl, tr, 30);
  EXPECT_TRUE(SameBytes(tl, t0));
}

TEST(ChannelPresetTest, HeldChannelsAndGreyViews) {
  struct Case {
    Image left, right;
    std::array<float, 6> flags;  // red L, red R, green L, green R, blue L, blue R
  };
  Case cases[] = {
      // red/cyan: each view holds its own channels (blue 20 is below a tenth of 250)
      {Flat(4, 2, 250, 0, 20), Flat(4, 2, 0, 200, 180), {1, 0, 0, 1, 0, 1}},
      // a grey left view takes the channels the right one lacks
      {Flat(4, 2, 90, 90, 90), Flat(4, 2, 0, 200, 180), {1, 0, 0, 1, 0, 1}},
      // both grey: the left takes the opposite of the right's channels (all
      // held, so none), then the right the opposite of the left's (all)
      {Flat(4, 2, 90, 90, 90), Flat(4, 2, 30, 30, 30), {0, 1, 0, 1, 0, 1}},
  };
  for (Case& c : cases) {
    FilterParams f;
    PresetChannelFlags(c.left, c.right, f);
    EXPECT_EQ(f.p, c.flags);
  }
}

TEST(HslTest, RoundTripsThroughTheRule) {
  const struct {
    uint8_t r, g, b;
  } cases[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 100, 50}, {20, 40, 200}, {90, 90, 90}, {255, 0, 128}};
  for (auto c : cases) {
    Hsl h = HslOf(c.r, c.g, c.b);
    uint8_t back[3];
    RgbFromHsl(h, back);
    EXPECT_LE(std::abs(back[0] - c.r), 1);
    EXPECT_LE(std::abs(back[1] - c.g), 1);
    EXPECT_LE(std::abs(back[2] - c.b), 1);
  }
  Hsl red = HslOf(255, 0, 0);
  EXPECT_FLOAT_EQ(red.l, 0.5f);
  EXPECT_FLOAT_EQ(red.s, 1.0f);
  EXPECT_FLOAT_EQ(red.h, 0.0f);
  EXPECT_FLOAT_EQ(HslOf(0, 0, 255).h, 4.0f);
}

}  // namespace
}  // namespace vist
