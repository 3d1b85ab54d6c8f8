// Geometric filters, run through filterProcess on small pictures made here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "workflows/filter_dispatch.h"
#include "processing/geometric.h"
#include "support/fake_host.h"
#include "support/fixtures.h"
#include "support/session.h"

namespace vist {
namespace {

using test::MakeImage;
using test::MakeTexture;
using test::Px;
using test::SameBytes;

// Pixel (x, y) holds (x, y, x + y) so that a copied rectangle shows its origin.
Image Coords(int w, int h, int channels = 3) {
  return MakeImage(w, h, channels, [](int x, int y, int c) -> uint8_t {
    if (c == 3) return 200;
    return static_cast<uint8_t>(c == 0 ? x : c == 1 ? y : x + y);
  });
}

// Expects img to be the w x h rectangle of Coords starting at (x0, y0).
void ExpectRect(const Image& img, int w, int h, int x0, int y0, const char* what) {
  ASSERT_EQ(img.Width(), w) << what;
  ASSERT_EQ(img.Height(), h) << what;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      ASSERT_EQ(Px(img, x, y, 0), x + x0) << what;
      ASSERT_EQ(Px(img, x, y, 1), y + y0) << what;
    }
}

class Geometric : public ::testing::Test {
 protected:
  void SetUp() override { test::TestSession().pool.Reset(); }
  // Runs an ID with P0..P3 on the pair.
  static void Run(Image& l, Image& r, int id, std::array<float, 6> p, bool fast = false) {
    const int slot = test::TestSession().pool.Take();
    test::TestSession().pool.At(slot).p = p;
    test::RunFilter(l, r, id, true, fast, slot);
  }
  test::FakeHost host_;
};

TEST_F(Geometric, AlignmentCropsTheRightRectangles) {
  struct Case {
    int id, offset, lw, lh, rw, rh;
    int w, h, lx, ly, rx, ry;  // result size and where each rectangle starts
  };
  const Case cases[] = {
      {17, 5, 100, 50, 100, 50, 95, 50, 0, 0, 5, 0},
      {17, -5, 100, 50, 100, 50, 95, 50, 5, 0, 0, 0},
      {17, 100, 100, 50, 100, 50, 1, 50, 0, 0, 99, 0},  // at least one column
      {17, 250, 100, 50, 100, 50, 1, 50, 0, 0, 99, 0},
      {33, 60, 10, 50, 10, 50, 10, 1, 0, 0, 0, 49},
      {33, 3, 60, 50, 64, 48, 60, 45, 0, 0, 0, 3},
      {33, -3, 60, 50, 64, 48, 60, 45, 0, 3, 0, 0},
  };
  for (const Case& c : cases) {
    Image l = Coords(c.lw, c.lh), r = Coords(c.rw, c.rh);
    Run(l, r, c.id, {static_cast<float>(c.offset)});
    ExpectRect(l, c.w, c.h, c.lx, c.ly, "left");
    ExpectRect(r, c.w, c.h, c.rx, c.ry, "right");
  }
}

TEST_F(Geometric, VideoAlignmentUsesP2) {
  Image l = Coords(20, 4), r = Coords(20, 4);
  Run(l, r, 36, {9, 9, 2.9f});
  ExpectRect(l, 18, 4, 0, 0, "left");
  ExpectRect(r, 18, 4, 2, 0, "right");
}

TEST_F(Geometric, RotateByZeroKeepsTheInteriorAndNinetyTurnsClockwise) {
  Image tex = MakeTexture(9, 5, 7);
  Image l, r;
  l.CopyFrom(tex);
  Run(l, r, 18, {0});
  ASSERT_EQ(l.Width(), 9);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(Px(l, x, y, c) - Px(tex, x, y, c)), 1) << x << "," << y;

  // 8 x 4, centre (3, 1): destination (x, y) samples source (y + 2, 4 - x),
  // so columns 2..4 hold the picture turned clockwise and the outer columns
  // lie off the source: black.
  Image src = Coords(8, 4, 4);
  Image rot;
  rot.CopyFrom(src);
  ASSERT_TRUE(RotateImage(rot, 90));
  for (int y = 0; y < 4; ++y) {
    for (int x = 2; x <= 4; ++x) {
      EXPECT_LE(std::abs(Px(rot, x, y, 0) - (y + 2)), 1) << x << "," << y;
      EXPECT_LE(std::abs(Px(rot, x, y, 1) - (4 - x)), 1) << x << "," << y;
    }
    for (int x : {0, 5, 6, 7})
      for (int c = 0; c < 3; ++c) EXPECT_EQ(Px(rot, x, y, c), 0) << x << "," << y;
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Px(rot, x, y, 3), 200);  // alpha untouched
  }
}

// Every byte random, alpha included, so a fast path that mixes channels up,
// touches alpha or misreads a neighbour shows.
Image Noise(int w, int h, int channels, uint32_t seed) {
  std::mt19937 rng(seed);
  return MakeImage(w, h, channels, [&](int, int, int) { return static_cast<uint8_t>(rng()); });
}

TEST_F(Geometric, FastRotationMatchesTheReferenceByteForByte) {
  // Odd sizes, one wider than the staging block of the fast path (blocks end
  // inside the picture), tiny ones where everything is edge; angles small
  // (nearly all pixels inside), large, negative and past a half turn.
  const struct {
    int w, h;
  } sizes[] = {{301, 77}, {37, 23}, {1, 1}, {2, 5}, {1, 9}, {9, 2}};
  for (const auto& sz : sizes)
    for (int channels : {3, 4})
      for (float angle : {0.0f, 0.001f, 5.0f, -5.0f, 7.5f, -33.0f, 45.0f, 90.0f, 181.0f, 270.0f, -359.5f}) {
        Image a = Noise(sz.w, sz.h, channels, static_cast<uint32_t>(sz.w * 131 + channels)), b;
        b.CopyFrom(a);
        ASSERT_TRUE(RotateImage(a, angle));
        ASSERT_TRUE(RotateImageReference(b, angle));
        ASSERT_TRUE(SameBytes(a, b)) << sz.w << "x" << sz.h << " channels " << channels << " angle " << angle;
      }
}

TEST_F(Geometric, RotateIntoReusesTheTargetAndKeepsItsAlpha) {
  Image src = Noise(150, 41, 4, 5), want;
  want.CopyFrom(src);
  ASSERT_TRUE(RotateImage(want, -12.5f));

  // A target of the same layout keeps its own fourth channel.
  Image dst = MakeImage(150, 41, 4, [](int, int, int c) -> uint8_t { return c == 3 ? 9 : 0; });
  ASSERT_TRUE(RotateImageInto(src, dst, -12.5f));
  for (int y = 0; y < 41; ++y)
    for (int x = 0; x < 150; ++x) {
      for (int c = 0; c < 3; ++c) ASSERT_EQ(Px(dst, x, y, c), Px(want, x, y, c)) << x << "," << y;
      ASSERT_EQ(Px(dst, x, y, 3), 9);
    }

  // A target of another size or layout becomes the source's shape (and takes
  // its alpha); one buffer cannot be both source and target.
  Image other = Noise(7, 3, 3, 1);
  ASSERT_TRUE(RotateImageInto(src, other, -12.5f));
  EXPECT_TRUE(SameBytes(other, want));
  Image shared;
  Image::ShareImage(src, shared);
  EXPECT_FALSE(RotateImageInto(src, shared, 3.0f));
  Image empty;
  EXPECT_FALSE(RotateImageInto(empty, dst, 3.0f));
}

TEST_F(Geometric, ConvergeByZeroKeepsValuesAndMovesColumnsWithTheSign) {
  Image tex = MakeTexture(40, 6, 5);
  Image l, r;
  l.CopyFrom(tex);
  r.CopyFrom(tex);
  Run(l, r, 24, {0});
  for (const Image* img : {&l, &r})
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 40; ++x)
        for (int c = 0; c < 3; ++c) ASSERT_LE(std::abs(Px(*img, x, y, c) - Px(tex, x, y, c)), 1);

  // A ramp of 10 per column: with factor 250 on 40 columns column j samples
  // u = j / (250 j + 10000) x 20000, further right; the left image (-250)
  // is the mirror image of that.
  Image ramp = MakeImage(40, 2, 3, [](int x, int, int) { return static_cast<uint8_t>(x * 6); });
  l.CopyFrom(ramp);
  r.CopyFrom(ramp);
  Run(l, r, 24, {250});
  for (int j = 0; j < 40; ++j) {
    float u = static_cast<float>(j) / (j * 250.0f + 10000.0f) * (40 * 250.0f + 10000.0f);
    if (u > 39) u = 39;
    EXPECT_LE(std::abs(Px(r, j, 0, 0) - static_cast<int>(u * 6)), 1) << j;
    float um = static_cast<float>(39 - j) / ((39 - j) * 250.0f + 10000.0f) * (40 * 250.0f + 10000.0f);
    if (um > 39) um = 39;
    EXPECT_LE(std::abs(Px(l, j, 0, 0) - static_cast<int>((39 - um) * 6)), 1) << j;
  }
  EXPECT_EQ(Px(r, 0, 0, 0), 0);
  EXPECT_EQ(Px(r, 39, 0, 0), 39 * 6);
}

TEST_F(Geometric, CropPadAndSmartPadSizes) {
  Image l = Coords(200, 100), r = Coords(200, 100);
  Run(l, r, 34, {10, 20, 5, 0});
  ExpectRect(l, 170, 95, 10, 5, "crop left");
  ExpectRect(r, 170, 95, 10, 5, "crop right");

  // Borders that leave nothing: both images keep their pixels.
  l = Coords(20, 10);
  r = Coords(20, 10);
  Run(l, r, 34, {10, 10, 0, 0});
  ExpectRect(l, 20, 10, 0, 0, "over-crop");

  // Pad 3 x 2 (RGBA) to 7 x 5: centred at (2, 1), black opaque around.
  l = Coords(3, 2, 4);
  r = Coords(3, 2, 4);
  Run(l, r, 35, {7, 5});
  for (const Image* img : {&l, &r}) {
    ASSERT_EQ(img->Width(), 7);
    ASSERT_EQ(img->Height(), 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
        EXPECT_EQ(Px(*img, x, y, 0), inside ? x - 2 : 0);
        EXPECT_EQ(Px(*img, x, y, 1), inside ? y - 1 : 0);
        EXPECT_EQ(Px(*img, x, y, 3), inside ? 200 : 255);
      }
  }

  // Smart Pad: 1920 x 1080 into 1024 x 768 fits to 1024 x 576 with 96 black
  // rows above and below.
  Image white = MakeImage(1920, 1080, 3, [](int, int, int) { return 255; });
  Image none;
  Run(white, none, 37, {1024, 768}, true);
  ASSERT_EQ(white.Width(), 1024);
  ASSERT_EQ(white.Height(), 768);
  for (int y : {0, 95, 96, 671, 672, 767}) {
    const int expect = y >= 96 && y < 672 ? 255 : 0;
    EXPECT_EQ(Px(white, 0, y, 0), expect) << y;
    EXPECT_EQ(Px(white, 1023, y, 2), expect) << y;
  }
  // Rounding of the fitted size: 50 x 30 into 31 x 31 fits to 31 x 18, which
  // rounds to 28 x 18.
  Image small = MakeImage(50, 30, 3, [](int, int, int) { return 255; });
  ASSERT_TRUE(SmartPadImage(small, 31, 31, true));
  EXPECT_EQ(Px(small, 0, 15, 0), 0);  // the picture starts at column (31 - 28) / 2
  EXPECT_EQ(Px(small, 1, 15, 0), 255);
  EXPECT_EQ(Px(small, 28, 15, 0), 255);
  EXPECT_EQ(Px(small, 29, 15, 0), 0);
  EXPECT_EQ(Px(small, 15, 6, 0), 255);  // first picture row (31 - 18) / 2
  EXPECT_EQ(Px(small, 15, 5, 0), 0);
}

TEST_F(Geometric, SizesOfScalingFilters) {
  struct Case {
    int id;
    std::array<float, 6> p;
    int w, h, rw, rh;  // left, right result sizes from 101 x 51 pairs
  };
  const Case cases[] = {
      {0, {}, 101, 102, 101, 102},
      {1, {}, 101, 25, 101, 25},
      {19, {40.9f, 20}, 40, 20, 40, 20},
      {38, {40, 20}, 101, 51, 40, 20},
      {45, {50}, 50, 25, 50, 25},
  };
  for (const Case& c : cases) {
    for (bool fast : {false, true}) {
      Image l = MakeTexture(101, 51, 1), r = MakeTexture(101, 51, 2);
      Run(l, r, c.id, c.p, fast);
      EXPECT_EQ(l.Width(), c.w) << c.id;
      EXPECT_EQ(l.Height(), c.h) << c.id;
      EXPECT_EQ(r.Width(), c.rw) << c.id;
      EXPECT_EQ(r.Height(), c.rh) << c.id;
    }
  }
}

TEST_F(Geometric, MirrorFlipSwapAndCropToSameSize) {
  Image l = Coords(5, 3), r = Coords(5, 3);
  Run(l, r, 2, {});
  EXPECT_EQ(Px(l, 0, 0, 0), 4);
  EXPECT_EQ(Px(r, 4, 2, 0), 0);
  Run(l, r, 31, {});
  EXPECT_EQ(Px(l, 0, 0, 1), 2);
  Image a = Coords(4, 2), b = MakeTexture(6, 3, 1);
  Image b0;
  b0.CopyFrom(b);
  Run(a, b, 9, {});
  EXPECT_TRUE(SameBytes(a, b0));
  EXPECT_EQ(b.Width(), 4);

  // 40 x 30 and 30 x 20: the first becomes its rectangle from (5, 5).
  l = Coords(40, 30);
  r = Coords(30, 20);
  Run(l, r, 39, {});
  ExpectRect(l, 30, 20, 5, 5, "larger");
  ExpectRect(r, 30, 20, 0, 0, "smaller");
  // Empty images are skipped by mirror and double.
  Image e1, e2;
  Run(e1, e2, 2, {});
  Run(e1, e2, 0, {});
  EXPECT_TRUE(e1.IsEmpty());
}

}  // namespace
}  // namespace vist
