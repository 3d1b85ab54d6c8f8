// Encoding a pair in every layout of the catalogue and decoding the result
// must give back the views the layout promises: the originals where it is
// lossless, its own reconstruction where it is not. The expectations are
// written from the layout rules, pixel by pixel, not from the codec code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "stereo/catalogue.h"
#include "stereo/stereo.h"
#include "stereo/vuzix.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::MakeImage;
using test::Px;

using PixelRule = std::function<uint8_t(int x, int y, int c)>;

struct Expectation {
  int w, h;  // view size for the pair
  // Expected decoded left and right for views L and R of that size (fast).
  std::function<PixelRule(const Image& L, const Image& R)> left, right;
};

// Grey by significance: (R + G + B) / n with n the channels that carry more
// than a tenth of the strongest channel's total.
int SignificanceOf(const Image& img) {
  double s[3] = {0, 0, 0};
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x)
      for (int c = 0; c < 3; ++c) s[c] += Px(img, x, y, c);
  double t = 0.1 * std::max({s[0], s[1], s[2]});
  int n = (s[0] > t) + (s[1] > t) + (s[2] > t);
  return n ? n : 3;
}
PixelRule GreyOf(const Image& img) {
  const int n = SignificanceOf(img);
  return [&img, n](int x, int y, int) {
    return static_cast<uint8_t>(std::min(255, (Px(img, x, y, 0) + Px(img, x, y, 1) + Px(img, x, y, 2)) / n));
  };
}
PixelRule Same(const Image& img) {
  return [&img](int x, int y, int c) { return Px(img, x, y, c); };
}

// A view that received only the pixels with x + y of the given parity,
// the others filled with the average of their in-picture 4-neighbours.
PixelRule Quincunx(int w, int h, int parity, PixelRule received) {
  return [=](int x, int y, int c) -> uint8_t {
    if ((x + y) % 2 == parity) return received(x, y, c);
    int sum = 0, n = 0;
    const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
    for (int i = 0; i < 4; ++i)
      if (nx[i] >= 0 && nx[i] < w && ny[i] >= 0 && ny[i] < h) sum += received(nx[i], ny[i], c), ++n;
    return static_cast<uint8_t>(n ? sum / n : 0);
  };
}

// Rows at and below `from` are black (Vuzix code lines blanked on decoding).
PixelRule AboveCode(int from, PixelRule rule) {
  return [=](int x, int y, int c) -> uint8_t { return y < from ? rule(x, y, c) : 0; };
}

// Anaglyph decodes, per channel set (left, right).
PixelRule RedCyanColourRight(const Image& R) {
  return [&R](int x, int y, int c) -> uint8_t { return c == 0 ? 0 : Px(R, x, y, c); };
}
PixelRule YellowColourLeft(const Image& L) {
  return [&L](int x, int y, int c) -> uint8_t { return c == 2 ? 0 : Px(L, x, y, c); };
}
PixelRule MagentaGreenLeft(const Image& L) {
  return [gl = GreyOf(L)](int x, int y, int c) -> uint8_t { return c == 1 ? 0 : gl(x, y, c); };
}

constexpr int kW = 20, kH = 16;  // geometric layouts
constexpr int kVW = 20, kVH = 15;  // Vuzix: exactly 4:3, and 2:3 at half width

std::map<int, Expectation> Expectations() {
  auto rows1 = [](const Image& V) -> PixelRule {
    return [&V](int x, int y, int c) { return Px(V, x, y | 1, c); };
  };
  auto evenRow = [](const Image& V) -> PixelRule {
    return [&V](int x, int y, int c) { return Px(V, x, y & ~1, c); };
  };
  auto oddCol = [](const Image& V) -> PixelRule {
    return [&V](int x, int y, int c) { return Px(V, x | 1, y, c); };
  };
  auto dlp = [](int parity) {
    return [parity](const Image& V) { return Quincunx(kW, kH, parity, Same(V)); };
  };
  // SBS/Sensio: nearest squeeze keeps odd columns; column 2j (+1) of a view
  // receives squeezed column j.
  auto sensio = [](int parity) {
    return [parity](const Image& V) {
      return Quincunx(kW, kH, parity, [&V](int x, int y, int c) { return Px(V, 2 * (x / 2) + 1, y, c); });
    };
  };
  auto L = [](auto f) { return [f](const Image& l, const Image&) { return f(l); }; };
  auto R = [](auto f) { return [f](const Image&, const Image& r) { return f(r); }; };
  // Vuzix: side by side halves come back stretched (odd columns), the
  // sequential ones line-doubled; code lines black (6 of 15 rows, 6 of 14).
  auto vz = [](int from, auto f) { return [from, f](const Image& v) { return AboveCode(from, f(v)); }; };
  const int sbsCode = kVH - VuzixCodeLineCount(kVH), seqCode = (kVH & ~1) - VuzixCodeLineCount(kVH & ~1);

  std::map<int, Expectation> e;
  e[kParallel] = {kW, kH, L(Same), R(Same)};
  e[kCrossEyed] = {kW, kH, L(Same), R(Same)};
  e[kAboveBelow] = {kW, kH, L(rows1), R(rows1)};
  e[kGreyAnaglyph] = {kW, kH, L(GreyOf), R(GreyOf)};
  e[kColourAnaglyph] = {kW, kH, L(GreyOf), R(RedCyanColourRight)};
  e[kInterlaced] = {kW, kH, L(evenRow), R(evenRow)};
  e[kYellowAnaglyph] = {kW, kH, L(YellowColourLeft), R(GreyOf)};
  e[kVerticalInterlace] = {kW, kH, L(oddCol), R(oddCol)};
  e[k2DLeft] = {kW, kH, L(Same), L(Same)};
  e[k2DRight] = {kW, kH, R(Same), R(Same)};
  e[kGreyYellowAnaglyph] = {kW, kH, L(GreyOf), R(GreyOf)};
  e[kDLP3D] = {kW, kH, L(dlp(0)), R(dlp(1))};
  e[kSBSSensio] = {kW, kH, L(sensio(0)), R(sensio(1))};
  e[kMagentaGreenAnaglyph] = {kW, kH, L(MagentaGreenLeft), R(GreyOf)};
  e[kVuzix] = {kVW, kVH, L(vz(sbsCode, oddCol)), R(vz(sbsCode, oddCol))};
  e[kVuzixCrossView] = e[kVuzix];
  e[kVuzixSequential] = {kVW, kVH, L(vz(seqCode, evenRow)), R(vz(seqCode, evenRow))};
  e[kVuzixSequentialCross] = e[kVuzixSequential];
  e[kVuzixYellowAnaglyph] = {kVW, kVH, L(vz(sbsCode, YellowColourLeft)), R(vz(sbsCode, GreyOf))};
  // The "Cross" anaglyphs exchange the views around the channel split, so
  // each eye comes back with the other eye's channel set.
  e[kVuzixYellowAnaglyphCross] = {kVW, kVH, L(vz(sbsCode, GreyOf)), R(vz(sbsCode, YellowColourLeft))};
  e[kVuzixGreyAnaglyph] = {kVW, kVH, L(vz(sbsCode, GreyOf)), R(vz(sbsCode, GreyOf))};
  e[kVuzixGreyAnaglyphCross] = e[kVuzixGreyAnaglyph];
  e[kVuzixColourAnaglyph] = {kVW, kVH, L(vz(sbsCode, GreyOf)), R(vz(sbsCode, RedCyanColourRight))};
  e[kVuzixColourAnaglyphCross] = {kVW, kVH, L(vz(sbsCode, RedCyanColourRight)), R(vz(sbsCode, GreyOf))};
  return e;
}

// Reports the first differing pixel, which says more than "not equal".
::testing::AssertionResult Matches(const Image& got, int w, int h, const PixelRule& want) {
  if (got.Width() != w || got.Height() != h)
    return ::testing::AssertionFailure() << "size " << got.Width() << "x" << got.Height() << ", want " << w << "x" << h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        if (Px(got, x, y, c) != want(x, y, c))
          return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") channel " << c << " is "
                                               << int(Px(got, x, y, c)) << ", want " << int(want(x, y, c));
  return ::testing::AssertionSuccess();
}

class EveryLayout : public ::testing::TestWithParam<int> {};

TEST_P(EveryLayout, FastRoundTripGivesTheLayoutsViews) {
  const int id = GetParam();
  if (!HasStereoCodec(id)) {
    // Layouts of the depth engine: until it is built both roads refuse them.
    test::LogCapture log;
    Image a = test::MakeTexture(8, 8), out, l, r;
    float aspect = 0;
    EXPECT_FALSE(Encode3DImage(aspect, a, out, nullptr, a, id, true));
    EXPECT_FALSE(Decode3DImage(a, l, r, id, true));
    EXPECT_TRUE(log.Contains("Unknown 3D image type. - Decode3DImage.\n"));
    return;
  }
  if (id == kIZ3D) GTEST_SKIP() << "two outputs: covered by the iZ3D tests";
  if (id == kWOWvx || id == kEightTile || id == kNineTile) GTEST_SKIP() << "rendered views: covered by the depth tests";
  static const std::map<int, Expectation> table = Expectations();
  auto it = table.find(id);
  ASSERT_NE(it, table.end()) << "no expectation for layout " << id << " (" << NameOfID(id) << ")";
  const Expectation& e = it->second;
  Image L = test::MakeTexture(e.w, e.h, 11), R = test::MakeTexture(e.w, e.h, 29);
  Image out, left, right;
  float aspect = 0;
  ASSERT_TRUE(Encode3DImage(aspect, L, out, nullptr, R, id, true)) << NameOfID(id);
  EXPECT_FLOAT_EQ(aspect, static_cast<float>(out.Width()) / out.Height());
  ASSERT_TRUE(Decode3DImage(out, left, right, id, true)) << NameOfID(id);
  const int h = left.Height();  // interlaced layouts drop an odd last row
  EXPECT_TRUE(Matches(left, e.w, std::min(h, e.h), e.left(L, R))) << NameOfID(id) << " left";
  EXPECT_TRUE(Matches(right, e.w, std::min(h, e.h), e.right(L, R))) << NameOfID(id) << " right";
}

// With high-quality resampling the exact pixels differ, but every layout must
// still give each eye its own picture back, close to the fast result.
TEST_P(EveryLayout, HighQualityRoundTripStaysCloseToEachEye) {
  const int id = GetParam();
  if (!HasStereoCodec(id) || id == kIZ3D || id == k2DRight || id == kWOWvx || id == kEightTile || id == kNineTile)
    GTEST_SKIP();
  const bool vuzix = VuzixCodeOfID(id) >= 0;
  const int w = vuzix ? 2 * kVW : 2 * kW, h = vuzix ? 2 * kVH : 2 * kH;
  // Smooth, different views: resampling moves values little, swapping a lot.
  Image L = MakeImage(w, h, 3, [](int x, int y, int c) { return uint8_t(40 + 3 * x + 2 * y + 20 * c); });
  Image R = MakeImage(w, h, 3, [w](int x, int y, int c) { return uint8_t(230 - 3 * x - y - 30 * c + 0 * w); });
  Image fastOut, slowOut, fl, fr, sl, sr;
  float aspect = 0;
  ASSERT_TRUE(Encode3DImage(aspect, L, fastOut, nullptr, R, id, true));
  ASSERT_TRUE(Encode3DImage(aspect, L, slowOut, nullptr, R, id, false));
  ASSERT_TRUE(Decode3DImage(fastOut, fl, fr, id, true));
  ASSERT_TRUE(Decode3DImage(slowOut, sl, sr, id, false));
  ASSERT_EQ(sl.Width(), fl.Width());
  auto mean = [](const Image& a, const Image& b) {
    uint64_t s = 0, n = 0;
    Image::MeanDifference(a, b, s, n);
    return n ? double(s) / n : 1e9;
  };
  EXPECT_LT(mean(sl, fl), 6.0) << NameOfID(id);
  EXPECT_LT(mean(sr, fr), 6.0) << NameOfID(id);
  EXPECT_LT(mean(sl, fl) * 4, mean(sl, fr) + 1) << NameOfID(id) << ": eyes exchanged?";
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryLayout, ::testing::Range(0, kNumStereoFormats),
                         [](const ::testing::TestParamInfo<int>& info) { return "Id" + std::to_string(info.param); });

}  // namespace
}  // namespace vist
