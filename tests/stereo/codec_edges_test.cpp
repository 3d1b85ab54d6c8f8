// Edge cases of the encoder and decoder roads: preparation, box sizes,
// display types, odd sizes, failures, and fast kernels against the plain
// resampling they stand for.
#include <gtest/gtest.h>

#include <cstring>

#include "stereo/catalogue.h"
#include "stereo/stereo.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::LogCapture;
using test::MakeTexture;
using test::Px;
using test::SameBytes;

// Takes the origin before the size, while CopyFromImagePart wants the size first. The result is a
// separate picture that a test can scale without changing src.
Image Part(const Image& src, int x, int y, int w, int h) {
  Image p;
  EXPECT_TRUE(Image::CopyFromImagePart(src, p, w, h, x, y));
  return p;
}

// Compares pixel bytes only and leaves out any padding at the end of a row. Both pictures must
// have the same channel count, because the length is worked out from a alone.
bool SameRow(const Image& a, int ya, const Image& b, int yb) {
  return a.Width() == b.Width() &&
         std::memcmp(a.Row(ya), b.Row(yb), static_cast<size_t>(a.Width()) * a.BytesPerPixel()) == 0;
}

// The common size is the smaller width and the smaller height, 600 x 480. The left view loses 40
// columns, 20 on each side, and the right view loses 20 rows, 10 of them at the top. Side by side
// that gives 1200 x 480, an aspect of 2.5.
TEST(Encode, UnequalViewsAreCroppedAroundTheirCentres) {
  Image L = MakeTexture(640, 480, 1), R = MakeTexture(600, 500, 2), out;
  float aspect = 0;
  ASSERT_TRUE(Encode3DImage(aspect, L, out, nullptr, R, kParallel, false));
  EXPECT_EQ(out.Width(), 1200);
  EXPECT_EQ(out.Height(), 480);
  EXPECT_FLOAT_EQ(aspect, 2.5f);
  EXPECT_TRUE(SameBytes(Part(out, 0, 0, 600, 480), Part(L, 20, 0, 600, 480)));
  EXPECT_TRUE(SameBytes(Part(out, 600, 0, 600, 480), Part(R, 0, 10, 600, 480)));
}

// The chosen view goes to the first output and the other one to the second. Each keeps its own
// size, 40 x 30 or 36 x 34, where a side-by-side pair would be cropped to a common one.
TEST(Encode, TwoDLayoutsPassViewsOnUncropped) {
  Image L = MakeTexture(40, 30, 1), R = MakeTexture(36, 34, 2), out, second;
  float aspect = 0;
  ASSERT_TRUE(Encode3DImage(aspect, L, out, &second, R, k2DLeft, true));
  EXPECT_TRUE(SameBytes(out, L));
  EXPECT_TRUE(SameBytes(second, R));
  ASSERT_TRUE(Encode3DImage(aspect, L, out, &second, R, k2DRight, true));
  EXPECT_TRUE(SameBytes(out, R));
  EXPECT_TRUE(SameBytes(second, L));
}

TEST(Encode, InterlacedOddHeightDropsTheLastRow) {
  Image L = MakeTexture(16, 101, 1), R = MakeTexture(16, 101, 2), out;
  float aspect = 0;
  // Rows are written in pairs, so 101 rows give 100 in both resampling modes.
  for (bool fast : {true, false}) {
    ASSERT_TRUE(Encode3DImage(aspect, L, out, nullptr, R, kInterlaced, fast));
    EXPECT_EQ(out.Height(), 100) << fast;
    EXPECT_EQ(out.Width(), 16);
  }
  // Fast drops lines: row 2k + 1 is the right view's row 2k.
  ASSERT_TRUE(Encode3DImage(aspect, L, out, nullptr, R, kInterlaced, true));
  // With k = 49, output rows 98 and 99 both come from row 98, one from each view. Row 100 of the
  // views is not used.
  EXPECT_TRUE(SameRow(out, 98, L, 98));
  EXPECT_TRUE(SameRow(out, 99, R, 98));
}

// Pixels with an even x + y come from the left view and the others from the right, so (0,0) is
// left and (1,0) is right. Both sizes are odd here and the picture still keeps its full 7 x 5.
TEST(Encode, DLPStartsWithTheLeftView) {
  Image L = MakeTexture(7, 5, 1), R = MakeTexture(7, 5, 2), out;
  float aspect = 0;
  ASSERT_TRUE(Encode3DImage(aspect, L, out, nullptr, R, kDLP3D, true));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(Px(out, x, y, c), Px((x + y) % 2 ? R : L, x, y, c)) << x << "," << y;
}

TEST(Encode, DisplayTypesMapToTheirLayoutAndSwapsCancel) {
  Image L = MakeTexture(16, 8, 1), R = MakeTexture(16, 8, 2), out;
  float aspect = 0;
  // "Zalman 3D Monitor" swaps eyes; asking for a swap as well cancels it.
  ASSERT_TRUE(Encode3DImage(aspect, L, out, nullptr, R, 34, true, 0, 0, true));
  // Row 0 of an interlaced picture shows whichever view comes first. The two swaps leave the left
  // view there, while the display type's own swap, in the next call, puts the right view there.
  EXPECT_TRUE(SameRow(out, 0, L, 0));
  ASSERT_TRUE(Encode3DImage(aspect, L, out, nullptr, R, 34, true));
  EXPECT_TRUE(SameRow(out, 0, R, 0));
  // "IO Glasses" is "Above/Below".
  Image ab;
  ASSERT_TRUE(Encode3DImage(aspect, L, out, nullptr, R, 33, true));
  ASSERT_TRUE(Encode3DImage(aspect, L, ab, nullptr, R, kAboveBelow, true));
  EXPECT_TRUE(SameBytes(out, ab));
  // "iZ3D Monitor" is "iZ3D" with the views exchanged.
  Image front, back, front2, back2;
  ASSERT_TRUE(Encode3DImage(aspect, L, front, &back, R, 35, true));
  ASSERT_TRUE(Encode3DImage(aspect, R, front2, &back2, L, kIZ3D, true));
  EXPECT_TRUE(SameBytes(front, front2));
  EXPECT_TRUE(SameBytes(back, back2));
}

TEST(Encode, RefusesUnknownIdsAndMissingViews) {
  LogCapture log;
  Image L = MakeTexture(8, 8, 1), out, empty;
  // An aspect no encoding can produce, so the last check shows that a refused call does not write
  // it.
  float aspect = -5;
  EXPECT_FALSE(Encode3DImage(aspect, L, out, nullptr, L, -1, true));
  EXPECT_TRUE(log.Contains("Unknown 3D image type. - Decode3DImage.\n"));
  EXPECT_FALSE(Encode3DImage(aspect, L, out, nullptr, empty, kParallel, true));
  EXPECT_TRUE(log.Contains("Unable to decode. Requires two source images.\n"));
  // This layout yields two pictures, so a null second output is refused before anything is written
  // to the first.
  EXPECT_FALSE(Encode3DImage(aspect, L, out, nullptr, L, kIZ3D, true));
  EXPECT_TRUE(log.Contains("Error iZ3D output (19) called without imgOutRight specified.\n"));
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(aspect, -5);
}

// The left view is also the output, so the encoder must be done reading it before the result
// replaces it. The expected picture is encoded first, while the view still has its own pixels.
TEST(Encode, OutputMayBeOneOfTheViews) {
  Image L = MakeTexture(8, 6, 1), R = MakeTexture(8, 6, 2), keepL, expected;
  keepL.CopyFrom(L);
  float aspect = 0;
  ASSERT_TRUE(Encode3DImage(aspect, keepL, expected, nullptr, R, kParallel, true));
  ASSERT_TRUE(Encode3DImage(aspect, L, L, nullptr, R, kParallel, true));
  EXPECT_TRUE(SameBytes(L, expected));
}

TEST(Encode, MixedChannelCountsTakeTheLeftViewsChannels) {
  Image L = MakeTexture(8, 6, 1, 4), R = MakeTexture(8, 6, 2, 3), out;
  float aspect = 0;
  ASSERT_TRUE(Encode3DImage(aspect, L, out, nullptr, R, kParallel, true));
  ASSERT_EQ(out.BytesPerPixel(), 4);
  // The right view starts at column 8 of the output, so output column 11 is its column 3. It has
  // no alpha of its own, and the channel is filled with 255.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Px(out, 8 + 3, 2, c), Px(R, 3, 2, c));
  EXPECT_EQ(Px(out, 8 + 3, 2, 3), 255);
}

TEST(Encode, IZ3DOfBlackIsBlackAndGreyPairsComeBack) {
  Image black = test::MakeImage(4, 4, 3, [](int, int, int) { return uint8_t(0); }), front, back;
  float aspect = 0;
  ASSERT_TRUE(Encode3DImage(aspect, black, front, &back, black, kIZ3D, true));
  for (const Image* img : {&front, &back})
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Px(*img, x, 1, 0) + Px(*img, x, 1, 1) + Px(*img, x, 1, 2), 0);
  // Grey views: the front/back split is exact up to rounding, so decoding the
  // two outputs side by side gives the views back within a few levels (the
  // truncated back value costs most in the darkest view).
  Image L = test::MakeImage(6, 3, 3, [](int x, int y, int) { return uint8_t(20 + 40 * x + 5 * y); });
  // The left values run from 20 to 230 and the right ones from 66 to 230, so the casts to a byte
  // never wrap.
  Image R = test::MakeImage(6, 3, 3, [](int x, int y, int) { return uint8_t(230 - 30 * x - 7 * y); });
  ASSERT_TRUE(Encode3DImage(aspect, L, front, &back, R, kIZ3D, false));
  Image pair, l, r;
  // The decoder takes a single source, so the front and back pictures are first packed side by
  // side.
  ASSERT_TRUE(Encode3DImage(aspect, front, pair, nullptr, back, kParallel, false));
  ASSERT_TRUE(Decode3DImage(pair, l, r, kIZ3D, false));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) {
      // One channel is enough, because the views are grey.
      EXPECT_NEAR(Px(l, x, y, 0), Px(L, x, y, 0), 8) << x << "," << y;
      EXPECT_NEAR(Px(r, x, y, 0), Px(R, x, y, 0), 8) << x << "," << y;
    }
}

// The fast "Above/Below" copies rows instead of building and halving the
// stack; it must give the bytes the nearest-neighbour halving gives.
TEST(Encode, FastAboveBelowEqualsNearestHalvingOfTheStack) {
  // Odd heights matter because the join between the views then falls inside one output row. With h
  // = 7, output row 3 covers stack rows 6 and 7, the last left row and the first right one.
  for (int h : {1, 2, 7, 16}) {
    Image L = MakeTexture(9, h, 3), R = MakeTexture(9, h, 4), out, stack;
    float aspect = 0;
    ASSERT_TRUE(Encode3DImage(aspect, L, out, nullptr, R, kAboveBelow, true));
    ASSERT_TRUE(stack.CreateCompatible(L, 9, 2 * h));
    for (int y = 0; y < h; ++y) {
      // 27 bytes are the 9 pixels of a row at 3 bytes each, without padding.
      std::memcpy(stack.Row(y), L.Row(y), 27);
      std::memcpy(stack.Row(h + y), R.Row(y), 27);
    }
    ASSERT_TRUE(stack.Scale(9, h, true));
    EXPECT_TRUE(SameBytes(out, stack)) << h;
  }
}

TEST(Encode, InterlacedInABoxFillsTheBoxHeight) {
  Image L = MakeTexture(64, 32, 1), R = MakeTexture(64, 32, 2), out;
  float aspect = 0;
  // Fitted size of 64 x 32 in 100 x 81 is 100 x 50: views 100 x 25, output
  // 100 x 80 with everything below the fitted picture black.
  ASSERT_TRUE(Encode3DImage(aspect, L, out, nullptr, R, kInterlaced, true, 100, 81));
  EXPECT_EQ(out.Width(), 100);
  EXPECT_EQ(out.Height(), 80);
  // The aspect is that of the fitted picture, 100 / 50, and not that of the padded output, which
  // would be 1.25.
  EXPECT_FLOAT_EQ(aspect, 2.0f);
  Image l = Part(L, 0, 0, 64, 32), r = Part(R, 0, 0, 64, 32);
  ASSERT_TRUE(l.Scale(100, 25, true));
  ASSERT_TRUE(r.Scale(100, 25, true));
  EXPECT_TRUE(SameRow(out, 0, l, 0));
  // Row 49 is 2 * 24 + 1, the last of the 25 scaled right rows and the last row of picture before
  // the black.
  EXPECT_TRUE(SameRow(out, 49, r, 24));
  for (int y = 50; y < 80; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(Px(out, x, y, 0) + Px(out, x, y, 1) + Px(out, x, y, 2), 0) << y;
}

// Unlike the interlaced layout, this one adds no black rows to fill the box: the output ends with
// the picture, at 24 of the 50 rows allowed.
TEST(Encode, DLPInABoxUsesTheFittedSize) {
  Image L = MakeTexture(64, 32, 1), R = MakeTexture(64, 32, 2), out;
  float aspect = 0;
  ASSERT_TRUE(Encode3DImage(aspect, L, out, nullptr, R, kDLP3D, true, 50, 50));
  EXPECT_EQ(out.Width(), 48);  // fitted 50 x 25, width a multiple of 4, height even
  EXPECT_EQ(out.Height(), 24);
}

TEST(Decode, OddSizesAndTinyPictures) {
  Image l, r;
  ASSERT_TRUE(Decode3DImage(MakeTexture(1001, 4), l, r, kParallel, true));
  // Half of 1001 rounds down, so one source column belongs to neither view.
  EXPECT_EQ(l.Width(), 500);
  EXPECT_EQ(r.Width(), 500);
  Image five = MakeTexture(6, 5);
  ASSERT_TRUE(Decode3DImage(five, l, r, kInterlaced, true));
  // Five rows hold two complete pairs, and each view doubles its rows to 4. Row 3 of the left view
  // therefore repeats source row 2, and row 3 of the right view is source row 3.
  EXPECT_EQ(l.Height(), 4);
  EXPECT_TRUE(SameRow(l, 3, five, 2));
  EXPECT_TRUE(SameRow(r, 3, five, 3));
  Image one = test::MakeImage(1, 1, 3, [](int, int, int c) { return uint8_t(100 + c); });
  ASSERT_TRUE(Decode3DImage(one, l, r, kDLP3D, true));
  EXPECT_TRUE(SameBytes(l, one));
  // The only pixel has an even x + y and belongs to the left view. The right view receives nothing
  // and has no neighbour to average, so it comes out black.
  EXPECT_EQ(Px(r, 0, 0, 0) + Px(r, 0, 0, 1) + Px(r, 0, 0, 2), 0);
}

// Each half of a 9-column source has 4 whole columns, which spread over columns 0 to 7 of a
// 9-column view. Column 8 gets no data of its own and copies column 7.
TEST(Decode, SensioOddWidthRepeatsTheLastFilledColumn) {
  Image src = MakeTexture(9, 4), l, r;
  ASSERT_TRUE(Decode3DImage(src, l, r, kSBSSensio, true));
  ASSERT_EQ(l.Width(), 9);
  for (int y = 0; y < 4; ++y)
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(Px(l, 8, y, c), Px(l, 7, y, c));
      EXPECT_EQ(Px(r, 8, y, c), Px(r, 7, y, c));
    }
}

TEST(Decode, FailuresLeaveTheViewsAlone) {
  LogCapture log;
  Image l = MakeTexture(3, 3, 1), r = MakeTexture(3, 3, 2), src = MakeTexture(8, 8), empty;
  // The addresses show that a failed call did not replace the buffers of the views.
  const uint8_t* before[2] = {l.Pixels(), r.Pixels()};
  // 28 is a valid display type, but decoding accepts only layout ids, so it is refused like the
  // ids outside the catalogue.
  for (int id : {-1, 28, 99}) EXPECT_FALSE(Decode3DImage(src, l, r, id, true)) << id;
  EXPECT_TRUE(log.Contains("Unknown 3D image type. - Decode3DImage.\n"));
  EXPECT_FALSE(Decode3DImage(empty, l, r, kParallel, true));
  EXPECT_TRUE(log.Contains("Unable to decode. Requires source image.\n"));
  EXPECT_EQ(l.Pixels(), before[0]);
  EXPECT_EQ(r.Pixels(), before[1]);
}

}  // namespace
}  // namespace vist
