/*
 * Exercises the Image class on small pictures whose pixels follow known formulas. MakeImage fills
 * each channel from a function of x, y and channel, so an expected byte can be worked out by hand
 * and read back through Px. Failing calls answer false and write a message, which a LogCapture
 * collects when it is created before the call. What a failure leaves behind differs: a refused
 * whole-image copy empties its target, while a refused scale keeps the picture. The tests share no
 * pictures, so they can run in any order.
 */
#include "image/image.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::LogCapture;
using test::MakeImage;
using test::MakeTexture;
using test::Px;

TEST(ImageBasics, EmptyImageAnswersZerosAndLogsStride) {
  Image img;
  EXPECT_TRUE(img.IsEmpty());
  EXPECT_EQ(img.Width(), 0);
  EXPECT_EQ(img.BytesPerPixel(), 0);
  EXPECT_EQ(img.DataLength(), 0u);
  LogCapture log;
  EXPECT_EQ(img.RowStride(), 0);
  // The captured text is compared whole, so the stride query must log exactly this one message,
  // without a newline at its end.
  EXPECT_EQ(log.text, "Invalid pixbuf in call to get rowstride");
}

TEST(ImageBasics, NarrowImagesPadRowsAndStepByThree) {
  for (int w : {1, 2, 3}) {
    SCOPED_TRACE(w);
    Image img = MakeImage(w, 2, 3, [](int x, int y, int c) { return uint8_t(x * 10 + y * 100 + c); });
    EXPECT_EQ(img.BytesPerPixel(), 3);
    EXPECT_EQ(img.RowStride() % 4, 0);
    EXPECT_GE(img.RowStride(), w * 3);
    // The last row carries no padding, so two rows take one full stride plus w * 3 bytes. At w = 3
    // the stride must be at least 12, the first multiple of 4 that holds 9 bytes.
    EXPECT_EQ(img.DataLength(), size_t(img.RowStride()) + w * 3);
    ASSERT_TRUE(img.RemoveAlpha());  // a 3-channel image is left alone
    EXPECT_EQ(img.BytesPerPixel(), 3);
    ASSERT_TRUE(img.AddAlpha());
    EXPECT_EQ(img.BytesPerPixel(), 4);
    for (int x = 0; x < w; ++x) {
      // Reading row 1 makes the check depend on the stride: a conversion that ignored the padding
      // would fetch shifted bytes here.
      EXPECT_EQ(Px(img, x, 1, 0), x * 10 + 100);
      EXPECT_EQ(Px(img, x, 1, 2), x * 10 + 102);
      EXPECT_EQ(Px(img, x, 1, 3), 255);
    }
    ASSERT_TRUE(img.AddAlpha());  // already four channels: unchanged
    EXPECT_EQ(img.BytesPerPixel(), 4);
    ASSERT_TRUE(img.RemoveAlpha());
    EXPECT_EQ(img.BytesPerPixel(), 3);
    EXPECT_EQ(Px(img, w - 1, 1, 1), (w - 1) * 10 + 101);
  }
}

// The target starts with a picture in both halves, so finding it empty afterwards shows that the
// failed copy cleared it. Callers cannot count on the old contents surviving.
TEST(ImageCopy, CopyFromEmptyOrNullLeavesTargetEmpty) {
  Image target = MakeTexture(4, 4);
  Image empty;
  {
    LogCapture log;
    EXPECT_FALSE(Image::CopyFromImage(&empty, target));
    EXPECT_TRUE(log.Contains("***empty image passed into CopyFromImage.\n"));
  }
  EXPECT_TRUE(target.IsEmpty());
  // The first failure emptied the target, so it needs a new picture before the null case can prove
  // anything.
  target = MakeTexture(4, 4);
  LogCapture log;
  EXPECT_FALSE(Image::CopyFromImage(nullptr, target));
  EXPECT_TRUE(log.Contains("***NULL image passed into CopyFromImage.\n"));
  EXPECT_TRUE(target.IsEmpty());
}

TEST(ImageCopy, DeepCopyAndShareDiffer) {
  Image src = MakeTexture(8, 5);
  Image copy, shared;
  ASSERT_TRUE(Image::CopyFromImage(&src, copy));
  Image::ShareImage(src, shared);
  // Flipping all the bits guarantees a changed value, whatever the texture held. The deep copy
  // must keep the old byte, while the shared image sees the new one because both use the same
  // pixbuf.
  src.Row(2)[3] ^= 0xff;
  EXPECT_NE(copy.Row(2)[3], src.Row(2)[3]);
  EXPECT_EQ(shared.Row(2)[3], src.Row(2)[3]);
  EXPECT_EQ(shared.Pixbuf(), src.Pixbuf());
}

TEST(ImageCopy, PartBoundsAreInclusiveOfEdges) {
  Image src = MakeImage(10, 6, 3, [](int x, int y, int c) { return uint8_t(x + 16 * y + c); });
  Image part;
  // The arguments after the images are width, height, x and y. Here 6 + 4 = 10 and 4 + 2 = 6 meet
  // the source's size exactly, so part pixel (3, 1) is source pixel (9, 5).
  ASSERT_TRUE(Image::CopyFromImagePart(src, part, 4, 2, 6, 4));  // ends exactly at the corner
  EXPECT_EQ(part.Width(), 4);
  EXPECT_EQ(part.Height(), 2);
  EXPECT_EQ(Px(part, 0, 0, 0), 6 + 64);
  EXPECT_EQ(Px(part, 3, 1, 1), 9 + 80 + 1);
  // Each start goes one pixel too far in one direction only: 7 + 4 = 11 exceeds the width of 10,
  // and 5 + 2 = 7 exceeds the height of 6.
  for (auto [x, y] : {std::pair{7, 4}, std::pair{6, 5}}) {
    LogCapture log;
    EXPECT_FALSE(Image::CopyFromImagePart(src, part, 4, 2, x, y));
    EXPECT_TRUE(log.Contains("Requested portion is greater than source image. CopyFromImagePart.\n"));
  }
}

// Rows wider than 32767 pixels: the toolkit's area copy works in 16.16 fixed
// point and lands pixels in the wrong place there; ours copies bytes.
TEST(ImageCopy, WideRowsCopyExactly) {
  const Image src = MakeTexture(70001, 2, 3);
  Image part;
  ASSERT_TRUE(Image::CopyFromImagePart(src, part, 40000, 2, 30001, 0));
  // Columns 2766 and 2767 of the part are source columns 32767 and 32768, either side of the
  // fixed-point limit. Column 39999 is source column 70000, the last one.
  for (int x : {0, 2766, 2767, 39999})
    for (int c = 0; c < 3; ++c) ASSERT_EQ(Px(part, x, 1, c), Px(src, 30001 + x, 1, c)) << x;
  Image canvas;
  ASSERT_TRUE(canvas.CopyFrom(src));
  ASSERT_TRUE(canvas.CentredCanvas(70001, 6));
  // Two rows centred in six start at row 2, so canvas row 3 holds source row 1 and row 0 stays
  // black.
  EXPECT_EQ(Px(canvas, 69000, 3, 2), Px(src, 69000, 1, 2));
  EXPECT_EQ(Px(canvas, 69000, 0, 2), 0);
}

// A size no picture of ours can have (a header's or a canvas's) is refused
// with a word instead of asking the system for tens of gigabytes.
TEST(ImageBasics, PicturesAboveTwoGigabytesAreRefused) {
  LogCapture log;
  Image img;
  // At three bytes per pixel this would take about 40 GB. The four-channel scale below would take
  // 6.4 GB.
  EXPECT_FALSE(img.CreateRGB(133333, 100000));
  EXPECT_TRUE(log.Contains("Picture of 133333x100000 is too large.\n"));
  EXPECT_TRUE(img.IsEmpty());
  Image small = MakeImage(4, 4, 4, [](int, int, int) { return uint8_t(1); });
  EXPECT_FALSE(small.Scale(40000, 40000, true));
  EXPECT_EQ(small.Width(), 4) << "a refused scale keeps the picture";
  EXPECT_TRUE(img.CreateRGB(30000, 20000)) << "1.8 GB stays allowed";
}

TEST(ImageCopy, FromGreyAndFromData) {
  std::vector<uint8_t> grey = {0, 50, 100, 150, 200, 250};
  Image g;
  ASSERT_TRUE(g.CreateFromGrey(3, 2, grey.data()));
  EXPECT_EQ(g.BytesPerPixel(), 3);
  for (int i = 0; i < 6; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Px(g, i % 3, i / 3, c), grey[i]);
  std::vector<uint8_t> rgba(2 * 2 * 4 + 8);  // padded rows of 12 bytes
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i);
  Image d;
  ASSERT_TRUE(d.CreateFromData(rgba.data(), true, 2, 2, 12));
  rgba.assign(rgba.size(), 0);  // the image owns its own copy
  EXPECT_EQ(d.BytesPerPixel(), 4);
  // Row 1 starts at byte 12, pixel 1 adds 4 and channel 2 adds 2, giving 18. Treating the rows as
  // packed would read byte 14 instead.
  EXPECT_EQ(Px(d, 1, 1, 2), 12 + 4 + 2);
}

TEST(ImageCanvas, CentredCanvasPutsPictureInTheMiddleOnBlack) {
  Image img = MakeImage(2, 2, 3, [](int, int, int) { return uint8_t(200); });
  ASSERT_TRUE(img.CentredCanvas(5, 4));
  EXPECT_EQ(img.Width(), 5);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;  // offset (5-2)/2 = 1, (4-2)/2 = 1
      EXPECT_EQ(Px(img, x, y, 0), inside ? 200 : 0) << x << "," << y;
    }
  Image r = MakeImage(3, 3, 3, [](int x, int y, int) { return uint8_t(x + 3 * y); });
  ASSERT_TRUE(r.ResizeCanvas(2, 5));
  // The value 7 is source pixel (1, 2), still at its old place: this resize keeps the top-left
  // corner fixed, cropping on the right and adding rows below. Centring would have moved the
  // picture down by one row.
  EXPECT_EQ(Px(r, 1, 2, 0), 7);
}

TEST(ImageGeometry, FittedSizeRoundsToFourAndTwo) {
  struct Case { int w, h, bw, bh, ew, eh; };
  // In the first case the width limits the fit: 643 comes down to 640, a multiple of four, and the
  // height becomes 320. The third case is limited by its height instead.
  for (const Case& c : {Case{1000, 500, 643, 480, 640, 320}, Case{1000, 500, 400, 400, 400, 200},
                        Case{500, 1000, 643, 480, 240, 480}, Case{640, 480, 640, 480, 640, 480}}) {
    int w, h;
    Image::FittedSize(c.w, c.h, c.bw, c.bh, w, h);
    EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
  }
  Image img = MakeTexture(1000, 500);
  ASSERT_TRUE(img.ScaleToFit(643, 480, true));
  // The result has the full size of the box, not the fitted 640x320, so the spare area has to be
  // filled with bars.
  EXPECT_EQ(img.Width(), 643);
  EXPECT_EQ(img.Height(), 480);
  EXPECT_EQ(Px(img, 0, 0, 0), 0);  // letter-box bar
}

TEST(ImageGeometry, ScaleFailureLeavesImageUnchanged) {
  Image img = MakeTexture(4, 4);
  LogCapture log;
  EXPECT_FALSE(img.Scale(0, 5));
  EXPECT_TRUE(log.Contains("Unable to scale image to 0,5. Error in Images::Scale\n"));
  EXPECT_EQ(img.Width(), 4);
  // A single factor multiplies the current size, so 4 * 2.5 gives 10. It also shows that the image
  // is still usable after the refusal.
  ASSERT_TRUE(img.Scale(2.5, true));
  EXPECT_EQ(img.Width(), 10);
}

TEST(ImageGeometry, RotationsAgreeBetweenToolkitAndOwnRoutine) {
  Image src = MakeImage(5, 3, 3, [](int x, int y, int c) { return uint8_t(x * 20 + y * 60 + c); });
  for (bool cw : {true, false}) {
    Image a, b;
    a.CopyFrom(src);
    b.CopyFrom(src);
    // Clearing useGdk selects the class's own rotation for b, while a goes through the toolkit.
    // The byte comparison below holds the two routes to the same result.
    b.useGdk = false;
    ASSERT_TRUE(a.Rotate90(cw));
    ASSERT_TRUE(b.Rotate90(cw));
    EXPECT_EQ(a.Width(), 3);
    EXPECT_EQ(a.Height(), 5);
    EXPECT_TRUE(test::SameBytes(a, b)) << cw;
    // Clockwise: the old bottom-left corner becomes the top-left one.
    EXPECT_EQ(Px(a, 0, 0, 0), cw ? Px(src, 0, 2, 0) : Px(src, 4, 0, 0));
  }
  Image f;
  f.CopyFrom(src);
  ASSERT_TRUE(f.Flip(true));
  EXPECT_EQ(Px(f, 0, 1, 0), Px(src, 4, 1, 0));
}

TEST(ImageChannels, SetColourSwapAverageBrighter) {
  Image img = MakeTexture(7, 3, 2, 4);
  ASSERT_TRUE(img.SetColour(10, 20, 30));
  EXPECT_EQ(Px(img, 6, 2, 0), 10);
  EXPECT_EQ(Px(img, 6, 2, 3), 255);
  img.SwapRedBlue();
  EXPECT_EQ(Px(img, 3, 1, 0), 30);
  EXPECT_EQ(Px(img, 3, 1, 2), 10);
  Image empty;
  LogCapture log;
  EXPECT_FALSE(empty.SetColour(1, 2, 3));
  EXPECT_TRUE(log.Contains("Unable to run set operation on empty image.\n"));

  Image src = MakeImage(2, 1, 3, [](int x, int, int) { return uint8_t(x ? 200 : 100); });
  Image tgt = MakeImage(2, 1, 3, [](int, int, int) { return uint8_t(150); });
  // The weight belongs to the target, which also receives the result. Fractions are dropped: 75 +
  // 37.5 = 112.5 gives 112, and 150 + 37.5 = 187.5 gives 187.
  Image::ImgAvg(src, 0.25, tgt);  // src*0.75 + tgt*0.25
  EXPECT_EQ(Px(tgt, 0, 0, 0), 112);
  EXPECT_EQ(Px(tgt, 1, 0, 2), 187);
  Image bright = MakeImage(2, 1, 3, [](int x, int, int) { return uint8_t(x ? 10 : 250); });
  // The second image is updated in place: 250 replaces 112, but 10 does not replace 187.
  Image::KeepBrighter(bright, tgt);
  EXPECT_EQ(Px(tgt, 0, 0, 0), 250);
  EXPECT_EQ(Px(tgt, 1, 0, 0), 187);
}

TEST(ImageChannels, MeanDifferenceSumsOverCommonAreaInParallel) {
  Image a = MakeImage(300, 200, 3, [](int, int, int) { return uint8_t(10); });
  Image b = MakeImage(310, 180, 3, [](int x, int, int c) { return uint8_t(c == 1 ? 13 : 10 + (x & 1)); });
  uint64_t sum = 0, count = 0;
  ASSERT_TRUE(Image::MeanDifference(a, b, sum, count));
  // The common area is 300x180, and count is in channel samples, not pixels: 162000 here.
  EXPECT_EQ(count, 300u * 3 * 180);
  // In each row the middle channel differs by 3 in all 300 columns, and the other two differ by 1
  // in the 150 odd columns. That makes 1200 a row and 216000 in all; dividing by count is left to
  // the caller.
  EXPECT_EQ(sum, 180u * (300 * 3 + 150 * 2));
  Image c = MakeTexture(4, 4, 1, 4);
  LogCapture log;
  EXPECT_FALSE(Image::MeanDifference(a, c, sum, count));
  EXPECT_TRUE(log.Contains("Images need to have same BPP.\n"));
}

TEST(ImageLoad, LoadFromBufferReportsGarbage) {
  const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  Image img;
  LogCapture log;
  EXPECT_FALSE(img.LoadFromBuffer(junk, sizeof junk));
  EXPECT_TRUE(log.Contains("LoadFromBuffer"));
}

// The banded scaler must draw what gdk_pixbuf_scale_simple draws, for both
// filters, up and down, with and without alpha, on sizes that are not
// multiples of a band; and a set token leaves the picture untouched.
TEST(ImageGeometry, BandedScaleMatchesWholeScaleAndStopsWhenCancelled) {
  struct Case {
    int w, h, channels, tw, th;
  } cases[] = {{37, 23, 3, 91, 70}, {64, 50, 4, 17, 9}, {33, 41, 3, 33, 41}, {5, 3, 3, 400, 301}, {120, 7, 4, 119, 6}};
  for (const Case& c : cases)
    for (bool fast : {false, true}) {
      SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " -> " + std::to_string(c.tw) + "x" +
                   std::to_string(c.th) + (fast ? " nearest" : " hyper"));
      Image whole = test::MakeTexture(c.w, c.h, 7, c.channels), banded;
      // Scale works in place, so the second picture must be copied before the first one is scaled.
      ASSERT_TRUE(banded.CopyFrom(whole));
      ASSERT_TRUE(whole.Scale(c.tw, c.th, fast));
      // Passing a token selects the banded form; this default one never asks it to stop, so the
      // scale must run to its end.
      ASSERT_TRUE(banded.Scale(c.tw, c.th, fast, CancelToken()));
      EXPECT_TRUE(test::SameBytes(whole, banded));
    }
  CancelFlag stop;
  // The stop is requested before the scale begins, so the outcome does not depend on timing.
  stop.Request();
  Image img = test::MakeTexture(40, 30), before;
  ASSERT_TRUE(before.CopyFrom(img));
  EXPECT_FALSE(img.Scale(400, 300, false, stop.Token()));
  EXPECT_TRUE(test::SameBytes(img, before));
}

}  // namespace
}  // namespace vist
