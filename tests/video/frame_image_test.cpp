// Decoded video pictures taken into images.
#include "video/frame_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/image.h"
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
