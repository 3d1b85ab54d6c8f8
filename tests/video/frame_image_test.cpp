// Decoded video pictures taken into images.
#include "video/frame_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/image.h"
#include "stereo/catalogue.h"
#include "stereo/stereo.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::LogCapture;
using test::Px;

TEST(FrameImage, RgbFramesHonourSwapFlipAndAspect) {
  std::vector<uint8_t> data(4 * 2 * 4);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 3);
  VideoFrame f;
  f.data = data.data();
  f.dataSize = int32_t(data.size());
  f.width = 4;
  f.height = 2;
  f.bitsPerPixel = 32;
  f.swapRedBlue = 1;
  f.flipVertical = 1;
  Image img;
  ASSERT_TRUE(CreateFromFrameGrab(&f, img));
  EXPECT_EQ(img.BytesPerPixel(), 3);
  // Pixel (1, 0) comes from the bottom source row, red and blue exchanged.
  EXPECT_EQ(Px(img, 1, 0, 0), data[16 + 4 + 2]);
  EXPECT_EQ(Px(img, 1, 0, 2), data[16 + 4 + 0]);

  std::vector<uint8_t> rgb(100 * 10 * 3, 77);
  VideoFrame g;
  g.data = rgb.data();
  g.dataSize = int32_t(rgb.size());
  g.width = 100;
  g.height = 10;
  g.pixelAspect = 1.08f;
  ASSERT_TRUE(CreateFromFrameGrab(&g, img));
  EXPECT_EQ(img.Width(), 100);  // 8 per cent: no rescale
  g.pixelAspect = 1.2f;
  ASSERT_TRUE(CreateFromFrameGrab(&g, img));
  EXPECT_EQ(img.Width(), 120);
  g.pixelAspect = 0.5f;
  ASSERT_TRUE(CreateFromFrameGrab(&g, img));
  EXPECT_EQ(img.Width(), 100);
}

// The views of a frame split where the decoder left it equal those of a
// copied frame, and own their pixels: the decoder's buffer taking the next
// frame leaves them alone. Frames the copy converts (four bytes, swap, flip,
// stretch) take the copy's road with the same result.
TEST(FrameImage, SplitFrameGrabGivesTheViewsOfACopyAndKeepsNoHoldOnTheFrame) {
  struct Case {
    const char* name;
    int bpp, pad;
    uint8_t swap, flip;
    float aspect;
  } const cases[] = {{"plain rows", 24, 0, 0, 0, 1.0f},   {"padded rows", 24, 5, 0, 0, 1.0f},
                     {"four bytes", 32, 0, 0, 0, 1.0f},   {"swapped", 24, 0, 1, 0, 1.0f},
                     {"flipped", 24, 0, 0, 1, 1.0f},      {"stretched", 24, 0, 0, 0, 1.25f}};
  const int layouts[] = {kParallel, kAboveBelow, kInterlaced, k2DLeft, kColourAnaglyph};
  const int w = 38, h = 22;
  for (const Case& c : cases)
    for (int layout : layouts) {
      SCOPED_TRACE(std::string(c.name) + ", layout " + std::to_string(layout));
      const int stride = w * c.bpp / 8 + c.pad;
      std::vector<uint8_t> data(size_t(stride) * h);
      for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + i / 13);
      VideoFrame f;
      f.data = data.data();
      f.dataSize = int32_t(data.size());
      f.width = w;
      f.height = h;
      f.bitsPerPixel = c.bpp;
      f.swapRedBlue = c.swap;
      f.flipVertical = c.flip;
      f.pixelAspect = c.aspect;
      Image copy, wantLeft, wantRight;
      ASSERT_TRUE(CreateFromFrameGrab(&f, copy));
      const bool decodes = Decode3DImage(copy, wantLeft, wantRight, layout, false).ok();
      Image left, right, grabbed;
      ASSERT_EQ(SplitFrameGrab(&f, layout, left, right, grabbed), decodes);
      if (!decodes) continue;
      std::fill(data.begin(), data.end(), uint8_t(0x5A));  // the decoder's next frame
      EXPECT_TRUE(test::SameBytes(left, wantLeft));
      EXPECT_TRUE(test::SameBytes(right, wantRight));
    }
}

TEST(FrameImage, YuyvConversionAndBadInput) {
  // One row of two pixels: Y0=81 U=90 Y1=145 V=240.
  std::vector<uint8_t> yuy2 = {81, 90, 145, 240};
  VideoFrame f;
  f.data = yuy2.data();
  f.dataSize = 4;
  f.width = 2;
  f.height = 1;
  f.bitsPerPixel = 16;
  Image img;
  ASSERT_TRUE(CreateFromFrameGrab(&f, img));
  auto expect = [](double y, double u, double v, int c) {
    double yp = 1.164 * (y - 16);
    double val = c == 0 ? yp + 1.596 * (v - 128) : c == 1 ? yp - 0.813 * (v - 128) - 0.391 * (u - 128)
                                                           : yp + 2.018 * (u - 128);
    return val < 0 ? 0 : val > 255 ? 255 : int(val);
  };
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(Px(img, 0, 0, c), expect(81, 90, 240, c)) << c;
    EXPECT_EQ(Px(img, 1, 0, c), expect(145, 90, 240, c)) << c;
  }
  LogCapture log;
  EXPECT_FALSE(CreateFromFrameGrab(nullptr, img));
  EXPECT_TRUE(log.Contains("Invalid frame passed to CreateFromFrameGrab.\n"));
  f.bitsPerPixel = 8;
  EXPECT_FALSE(CreateFromFrameGrab(&f, img));
  EXPECT_TRUE(log.Contains("Unsupported bpp: 8\n"));
}

}  // namespace
}  // namespace vist
