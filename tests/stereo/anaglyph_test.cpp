/*
 * Checks anaglyph encoding and decoding channel by channel on small synthetic pictures. Encoding
 * fills some output channels from the left view and the rest from the right, greying a view by
 * dividing its channel sum by its count of significant channels. The first tests pin single kinds,
 * alpha, clamping and rejected kinds to worked values; the last sweeps the combinations against a
 * slower reference built with GreyInPlace.
 */
#include "stereo/anaglyph.h"

#include <gtest/gtest.h>

#include "stereo/catalogue.h"
#include "stereo/stereo.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::MakeImage;
using test::MakeTexture;
using test::Px;

Image Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  return MakeImage(w, h, 3, [=](int, int, int c) { return c == 0 ? r : c == 1 ? g : b; });
}

// Pure red has one significant channel, so its grey is 255 / 1 = 255; dividing by three would give
// 85. The right view is not greyed here and supplies its own green 0 and blue 255.
TEST(Anaglyph, ColourOfPureRedAndBlueIsMagenta) {
  Image out;
  float aspect = 0;
  ASSERT_TRUE(Encode3DImage(aspect, Solid(4, 3, 255, 0, 0), out, nullptr, Solid(4, 3, 0, 0, 255), kColourAnaglyph,
                            true));
  EXPECT_EQ(Px(out, 2, 1, 0), 255);  // the left view's grey keeps its one channel's strength
  EXPECT_EQ(Px(out, 2, 1, 1), 0);
  EXPECT_EQ(Px(out, 2, 1, 2), 255);
}

// The grey switch is off, yet the right view is still greyed, because blue is the one channel left
// to carry it.
TEST(Anaglyph, YellowKeepsLeftColourAndPutsRightGreyInBlue) {
  Image L = MakeTexture(6, 4, 1), R = MakeTexture(6, 4, 2), out;
  ASSERT_TRUE(Encode3DAnaglyph(L, out, R, false, kYellowBlue));
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(Px(out, x, 2, 0), Px(L, x, 2, 0));
    EXPECT_EQ(Px(out, x, 2, 1), Px(L, x, 2, 1));
    EXPECT_EQ(Px(out, x, 2, 2), (Px(R, x, 2, 0) + Px(R, x, 2, 1) + Px(R, x, 2, 2)) / 3);
  }
}

TEST(Anaglyph, DecodingSplitsChannelSets) {
  Image src = MakeTexture(5, 3, 7), l, r;
  ASSERT_TRUE(Decode3DImage(src, l, r, kGreyAnaglyph, true));
  // Red alone becomes the left view's grey, while the right view's grey is the mean of green and
  // blue.
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(Px(l, 1, 1, c), Px(src, 1, 1, 0));
    EXPECT_EQ(Px(r, 1, 1, c), (Px(src, 1, 1, 1) + Px(src, 1, 1, 2)) / 2);
  }
  // Reuses `l` and `r`, so decoding must also replace what an earlier call left in them. This kind
  // keeps the left view in colour, with green zeroed, and spreads green over all three channels of
  // the right.
  ASSERT_TRUE(Decode3DImage(src, l, r, kMagentaGreenAnaglyph, true));
  EXPECT_EQ(Px(l, 3, 2, 0), Px(src, 3, 2, 0));
  EXPECT_EQ(Px(l, 3, 2, 1), 0);
  EXPECT_EQ(Px(l, 3, 2, 2), Px(src, 3, 2, 2));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Px(r, 3, 2, c), Px(src, 3, 2, 1));
}

TEST(Anaglyph, FourChannelLeftKeepsItsAlpha) {
  // Alpha differs in each column, so a constant fill or a shifted column would show: x = 2 gives
  // 10 * 2 + 7 = 27, which both decoded views must carry.
  Image L = MakeImage(4, 2, 4, [](int x, int, int c) { return uint8_t(c == 3 ? 10 * x + 7 : 90); });
  Image R = MakeTexture(4, 2, 2), out, l, r;
  ASSERT_TRUE(Encode3DAnaglyph(L, out, R, true, kRedCyan));
  ASSERT_EQ(out.BytesPerPixel(), 4);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Px(out, x, 1, 3), 10 * x + 7);
  ASSERT_TRUE(Decode3DAnaglyph(out, l, r, true, kRedCyan));
  EXPECT_EQ(Px(l, 2, 0, 3), 27);
  EXPECT_EQ(Px(r, 2, 0, 3), 27);
}

// A picture whose content is almost all red counts one significant channel;
// its rare white pixel then sums to 765 / 1, which must saturate, not wrap
// to 253.
TEST(Anaglyph, GreyAboveFullScaleIsClamped) {
  Image L = MakeImage(20, 20, 3, [](int x, int y, int c) -> uint8_t {
    if (x == 0 && y == 0) return 255;
    return c == 0 ? 200 : 0;
  });
  // The clamp is only exercised if the one white pixel in 400 leaves the count at 1; with a count
  // of 3, white would give 765 / 3 = 255 and pass without it.
  ASSERT_EQ(SignificantChannels(L), 1);
  Image out;
  ASSERT_TRUE(Encode3DAnaglyph(L, out, Solid(20, 20, 10, 20, 30), false, kRedCyan));
  EXPECT_EQ(Px(out, 0, 0, 0), 255);
  EXPECT_EQ(Px(out, 1, 0, 0), 200);
}

// Kinds 4 and 0 sit just outside the valid range 1 to 3. A rejected call must leave its output
// images empty.
TEST(Anaglyph, UnknownKindFails) {
  test::LogCapture log;
  Image L = MakeTexture(4, 4, 1), out, l, r;
  EXPECT_FALSE(Encode3DAnaglyph(L, out, L, true, 4));
  EXPECT_TRUE(log.Contains("Unknown anaglyph format 4. Encode3DAnaglyph.\n"));
  EXPECT_FALSE(Decode3DAnaglyph(L, l, r, false, 0));
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_TRUE(l.IsEmpty());
}

// The row kernel fuses grey conversion and channel copy; compare it with the
// plain two-step form (grey copies, then channel copy) on odd widths, both
// channel counts, every kind and grey switch.
TEST(Anaglyph, FusedKernelMatchesGreyCopiesThenChannelCopy) {
  for (int lb : {3, 4})
    for (int rb : {3, 4})
      for (int kind = 1; kind <= 3; ++kind)
        for (bool grey : {false, true}) {
          // The views differ in size on purpose: the output covers only their overlap, min(37, 33)
          // by min(5, 6).
          Image L = MakeTexture(37, 5, 3, lb), R = MakeTexture(33, 6, 4, rb), out;
          ASSERT_TRUE(Encode3DAnaglyph(L, out, R, grey, kind));
          // Greys copies, because the untouched originals are still needed to count significant
          // channels and to check alpha.
          Image gl, gr;
          gl.CopyFrom(L);
          gr.CopyFrom(R);
          // Whichever view feeds a single channel is greyed regardless of the switch: the left for
          // red-cyan, the right for the other kinds. The switch adds the other view.
          if (grey || kind == kRedCyan) GreyInPlace(gl, SignificantChannels(L));
          if (grey || kind != kRedCyan) GreyInPlace(gr, SignificantChannels(R));
          // Indexed by kind, with an unused row 0; a 1 takes that channel from the left. {1, 1, 0}
          // means red and green from the left, blue from the right.
          const bool fromLeft[4][3] = {{}, {1, 0, 0}, {1, 1, 0}, {1, 0, 1}};
          ASSERT_EQ(out.Width(), 33);
          ASSERT_EQ(out.Height(), 5);
          // The left view alone decides the channel count, so a fourth channel in the right view
          // is dropped when the left has three.
          ASSERT_EQ(out.BytesPerPixel(), lb);
          for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 33; ++x) {
              for (int c = 0; c < 3; ++c)
                ASSERT_EQ(Px(out, x, y, c), Px(fromLeft[kind][c] ? gl : gr, x, y, c))
                    << lb << rb << kind << grey << " " << x << "," << y;
              if (lb == 4) {
                ASSERT_EQ(Px(out, x, y, 3), Px(L, x, y, 3));
              }
            }
        }
}

}  // namespace
}  // namespace vist
