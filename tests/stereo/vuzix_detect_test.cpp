// Vuzix line codes, glasses activation patterns, and format detection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "stereo/catalogue.h"
#include "stereo/stereo.h"
#include "stereo/vuzix.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::LogCapture;
using test::MakeImage;
using test::MakeTexture;
using test::Px;

// Code bits read back from row y: one value per block (first pixel).
int BlocksOfRow(const Image& img, int y) {
  int code = 0, block = img.Width() / 8;
  for (int k = 0; k < 8; ++k) {
    int v = Px(img, k * block, y, 0);
    EXPECT_TRUE(v == 0 || v == 255);
    for (int x = k * block; x < (k + 1) * block; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(Px(img, x, y, c), v);
    if (v == 255) code |= 1 << (7 - k);
  }
  return code;
}

TEST(Vuzix, CrossViewPictureCarriesItsCodeInSixLines) {
  // 640 x 480 views: halves of 320 x 480 are exactly 2:3, so the picture is
  // 640 x 480 with 6 code lines of 80-pixel blocks.
  Image L = MakeTexture(640, 480, 1), R = MakeTexture(640, 480, 2), out;
  float aspect = 0;
  ASSERT_TRUE(Encode3DImage(aspect, L, out, nullptr, R, kVuzixCrossView, true));
  ASSERT_EQ(out.Width(), 640);
  ASSERT_EQ(out.Height(), 480);
  for (int y = 474; y < 480; ++y) EXPECT_EQ(BlocksOfRow(out, y), 0x5A) << y;
  // The row above is picture: the right view's half-width copy.
  EXPECT_EQ(Px(out, 0, 473, 0), Px(R, 1, 473, 0));
  LogCapture log;
  EXPECT_EQ(ReadLineCode(out), 0x5A);
  EXPECT_TRUE(log.Contains("Vuzix linecode: 5a\n"));
}

TEST(Vuzix, CodeLineCountFollowsHeight) {
  EXPECT_EQ(VuzixCodeLineCount(1000), 12);
  EXPECT_EQ(VuzixCodeLineCount(400), 5);
  EXPECT_EQ(VuzixCodeLineCount(479), 5);
  EXPECT_EQ(VuzixCodeLineCount(399), 6);
  EXPECT_EQ(VuzixCodeLineCount(300), 6);
  // A 12-row picture gets no code lines at all.
  Image L = MakeTexture(16, 12, 1), R = MakeTexture(16, 12, 2), out, plain;
  float aspect = 0;
  ASSERT_TRUE(Encode3DImage(aspect, L, out, nullptr, R, kVuzixGreyAnaglyph, true));
  ASSERT_TRUE(Encode3DImage(aspect, L, plain, nullptr, R, kGreyAnaglyph, true));
  ASSERT_EQ(out.Height(), 12);
  EXPECT_TRUE(test::SameBytes(out, plain));
}

TEST(Vuzix, SequentialCrossPutsTheRightViewOnEvenRows) {
  Image L = MakeTexture(40, 30, 1), R = MakeTexture(40, 30, 2), out;
  float aspect = 0;
  ASSERT_TRUE(Encode3DImage(aspect, L, out, nullptr, R, kVuzixSequentialCross, true));
  ASSERT_EQ(out.Height(), 30);
  EXPECT_EQ(std::memcmp(out.Row(4), R.Row(4), 120), 0);
  EXPECT_EQ(std::memcmp(out.Row(5), L.Row(4), 120), 0);
  EXPECT_EQ(ReadLineCode(out), 0x4D);
}

TEST(Vuzix, DecodingFollowsTheCodeNotTheId) {
  Image L = MakeTexture(40, 30, 1), R = MakeTexture(40, 30, 2), out, l, r, l2, r2;
  float aspect = 0;
  ASSERT_TRUE(Encode3DImage(aspect, L, out, nullptr, R, kVuzixSequential, true));
  ASSERT_TRUE(Decode3DImage(out, l, r, kVuzixColourAnaglyph, true));
  ASSERT_TRUE(Decode3DImage(out, l2, r2, kVuzixSequential, true));
  EXPECT_TRUE(test::SameBytes(l, l2));
  EXPECT_EQ(std::memcmp(l.Row(3), L.Row(2), 120), 0);
}

TEST(Vuzix, BlackLastRowIsNoCode) {
  LogCapture log;
  Image black = MakeImage(64, 48, 3, [](int, int, int) { return uint8_t(0); }), l, r;
  EXPECT_EQ(ReadLineCode(black), 0);
  EXPECT_FALSE(Decode3DImage(black, l, r, kVuzix, true));
  EXPECT_TRUE(log.Contains("Invalid Vuzix Linecode.\n"));
  EXPECT_NE(Detect3DFormat(black), kVuzix);
  EXPECT_TRUE(log.Contains("Checking Interlaced.\n"));  // detection went on
}

TEST(LineCode, ActivationPatterns) {
  auto colours = [](const Image& img) {
    std::string s;
    for (int y = 0; y < img.Height(); ++y) {
      int r = Px(img, 0, y, 0), g = Px(img, 0, y, 1), b = Px(img, 0, y, 2);
      EXPECT_EQ(b, 0);
      s += r && g ? 'y' : r ? 'r' : g ? 'g' : 'k';
    }
    return s;
  };
  Image on, off, a, b;
  ASSERT_TRUE(GenLineCode(2, on));
  ASSERT_TRUE(GenLineCode(20, off));
  EXPECT_EQ(on.Width(), 1);
  EXPECT_EQ(colours(on), "rgrgrgrgggygygggkk");
  std::string diff = colours(on);
  diff[14] = 'k';  // the fifteenth row from the top
  EXPECT_EQ(colours(off), diff);
  ASSERT_TRUE(GenLineCode(1, a));
  EXPECT_EQ(colours(a), "rrggyyyyrr");
  ASSERT_TRUE(GenLineCode(3, a));
  EXPECT_EQ(colours(a), "rrggyyyygg");
  ASSERT_TRUE(GenLineCode(10, a));
  ASSERT_TRUE(GenLineCode(30, b));
  EXPECT_TRUE(test::SameBytes(a, b));
  EXPECT_EQ(colours(a), "rrggyyyykk");

  LogCapture log;
  Image keep = MakeTexture(3, 3);
  const uint8_t* before = keep.Pixels();
  for (int code : {4, 11, 0}) EXPECT_FALSE(GenLineCode(code, keep)) << code;
  EXPECT_TRUE(log.Contains("Invalid linecode. GenLineCode\n"));
  EXPECT_EQ(keep.Pixels(), before);
}

// A photograph-like texture: smooth shapes of strong contrast, with a little
// seeded grain. Neighbouring rows of one picture are alike, as in photos.
Image Photo(int w, int h, uint32_t seed) {
  Image grain = MakeTexture(w, h, seed);
  const double f = 0.05 + 0.01 * (seed % 5), phase = seed * 1.7;
  return MakeImage(w, h, 3, [&](int x, int y, int c) {
    double v = 128 + 90 * std::sin(x * f + phase + c) * std::cos(y * f * 0.7 + phase * 0.5);
    return static_cast<uint8_t>(std::clamp(v + (Px(grain, x, y, c) & 7), 0.0, 255.0));
  });
}

// Detection, on pairs made here from two different textured pictures.
class Detect : public ::testing::Test {
 protected:
  Image A = Photo(240, 180, 5), B = Photo(240, 180, 8);
  float aspect = 0;
  Image Encoded(const Image& l, const Image& r, int id) {
    Image out;
    EXPECT_TRUE(Encode3DImage(aspect, l, out, nullptr, r, id, true));
    return out;
  }
  // B shifted one pixel: a near-identical second view.
  Image Shifted(const Image& v) {
    return MakeImage(v.Width(), v.Height(), 3, [&](int x, int y, int c) { return Px(v, std::max(0, x - 1), y, c); });
  }
};

TEST_F(Detect, ShapeAloneDecidesExtremeAspects) {
  Image flat = MakeImage(3000, 1000, 3, [](int, int, int) { return uint8_t(90); });
  Image tall = MakeImage(500, 1000, 3, [](int, int, int) { return uint8_t(90); });
  EXPECT_EQ(Detect3DFormat(flat), kParallel);
  EXPECT_EQ(Detect3DFormat(tall), kAboveBelow);
}

TEST_F(Detect, InterlacedPairIsFoundAndASinglePictureIsNot) {
  LogCapture log;
  EXPECT_EQ(Detect3DFormat(Encoded(A, B, kInterlaced)), kInterlaced);
  EXPECT_TRUE(log.Contains("Interlaced. orig: "));
  EXPECT_NE(Detect3DFormat(A), kInterlaced);
  EXPECT_TRUE(log.Contains("Not Interlaced. orig: "));
  EXPECT_GT(InterlaceMeasure(Encoded(A, B, kInterlaced)), 2 * InterlaceMeasure(A));
}

TEST_F(Detect, SideBySideAndAboveBelowPairs) {
  Image near = Shifted(A);
  EXPECT_EQ(Detect3DFormat(Encoded(A, near, kParallel)), kParallel);
  // Above/below of 240 x 360 views squeezed into 240 x 180... keep the
  // aspect out of the shape test with views of 480 x 360.
  Image big = Photo(480, 360, 9), bigNear = Shifted(big);
  Image ab;
  ASSERT_TRUE(Encode3DImage(aspect, big, ab, nullptr, bigNear, kAboveBelow, false));
  EXPECT_EQ(Detect3DFormat(ab), kAboveBelow);
}

TEST_F(Detect, AnaglyphOfTwoPictures) {
  LogCapture log;
  EXPECT_EQ(Detect3DFormat(Encoded(A, B, kColourAnaglyph)), kGreyAnaglyph);
  EXPECT_TRUE(log.Contains("Anaglyph. parallel: "));
}

TEST_F(Detect, VuzixCodeWins) {
  LogCapture log;
  EXPECT_EQ(Detect3DFormat(Encoded(A, B, kVuzixSequential)), kVuzix);
  EXPECT_TRUE(log.Contains("Valid Vuzix linecode detected.\n"));
}

}  // namespace
}  // namespace vist
