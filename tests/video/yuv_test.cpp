// The RGB to YUV 4:2:0 conversion in front of the MPEG-4 encoder, against
// the BT.601 formulas in doubles and against swscale on smooth pictures.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "video/yuv.h"

namespace vist {
namespace {

struct Planes {
  int w, h, cw, ch;
  std::vector<uint8_t> y, u, v;
  Planes(int width, int height)
      : w(width), h(height), cw((width + 1) / 2), ch((height + 1) / 2), y(size_t(w) * h), u(size_t(cw) * ch),
        v(size_t(cw) * ch) {}
  void From(const std::vector<uint8_t>& rgb, int bpp, int stride) {
    uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    const int strides[3] = {w, cw, cw};
    RgbToYuv420(rgb.data(), stride, bpp, w, h, planes, strides);
  }
};

// Random pixels, rows padded past the pixels with bytes that must not count.
std::vector<uint8_t> Noise(int w, int h, int bpp, int stride, unsigned seed) {
  std::vector<uint8_t> rgb(size_t(stride) * h, 0xEE);
  srand(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * bpp; ++x) rgb[size_t(y) * stride + x] = static_cast<uint8_t>(rand());
  return rgb;
}

TEST(RgbToYuv420, MatchesTheBt601FormulasOnEverySizeAndChannelCount) {
  struct Case {
    int w, h, bpp;
  };
  for (const Case c : {Case{64, 48, 3}, Case{7, 5, 3}, Case{9, 4, 4}, Case{1, 1, 3}, Case{33, 17, 4}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bpp);
    const int stride = c.w * c.bpp + 5;
    const std::vector<uint8_t> rgb = Noise(c.w, c.h, c.bpp, stride, unsigned(c.w * 100 + c.h));
    Planes p(c.w, c.h);
    p.From(rgb, c.bpp, stride);
    auto px = [&](int x, int y, int k) { return double(rgb[size_t(y) * stride + size_t(x) * c.bpp + k]); };
    int worst = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const double want = 16 + 219.0 * (0.299 * px(x, y, 0) + 0.587 * px(x, y, 1) + 0.114 * px(x, y, 2)) / 255;
        worst = std::max(worst, std::abs(p.y[size_t(y) * c.w + x] - int(std::lround(want))));
      }
    EXPECT_LE(worst, 1) << "luma";
    worst = 0;
    for (int cy = 0; cy < p.ch; ++cy)
      for (int cx = 0; cx < p.cw; ++cx) {
        // The 2 x 2 block, its last column and row repeated at odd sizes.
        double r = 0, g = 0, b = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            const int x = std::min(2 * cx + dx, c.w - 1), y = std::min(2 * cy + dy, c.h - 1);
            r += px(x, y, 0) / 4;
            g += px(x, y, 1) / 4;
            b += px(x, y, 2) / 4;
          }
        const double u = 128 + 224.0 * (-0.168736 * r - 0.331264 * g + 0.5 * b) / 255;
        const double v = 128 + 224.0 * (0.5 * r - 0.418688 * g - 0.081312 * b) / 255;
        worst = std::max(worst, std::abs(p.u[size_t(cy) * p.cw + cx] - int(std::lround(u))));
        worst = std::max(worst, std::abs(p.v[size_t(cy) * p.cw + cx] - int(std::lround(v))));
      }
    EXPECT_LE(worst, 1) << "chroma";
  }
}

// On a smooth picture (where chroma filters agree) the planes are those that
// swscale makes: same range, same channel order, same chroma siting.
TEST(RgbToYuv420, AgreesWithSwscaleOnSmoothPictures) {
  const int w = 96, h = 64;
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
      p[0] = uint8_t(2 * x + 30);
      p[1] = uint8_t(3 * y + 20);
      p[2] = uint8_t(200 - x - y);
    }
  Planes ours(w, h);
  ours.From(rgb, 3, w * 3);
  SwsContext* c = sws_getContext(w, h, AV_PIX_FMT_RGB24, w, h, AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND,
                                 nullptr, nullptr, nullptr);
  ASSERT_NE(c, nullptr);
  Planes ref(w, h);
  const uint8_t* src[4] = {rgb.data()};
  const int srcStride[4] = {w * 3};
  uint8_t* dst[4] = {ref.y.data(), ref.u.data(), ref.v.data()};
  const int dstStride[4] = {w, w / 2, w / 2};
  sws_scale(c, src, srcStride, 0, h, dst, dstStride);
  sws_freeContext(c);
  // Away from the borders, where swscale's filters run out of picture.
  int worst = 0;
  for (int y = 2; y < h - 2; ++y)
    for (int x = 2; x < w - 2; ++x) worst = std::max(worst, std::abs(ours.y[y * w + x] - ref.y[y * w + x]));
  EXPECT_LE(worst, 1);
  worst = 0;
  for (int y = 1; y < h / 2 - 1; ++y)
    for (int x = 1; x < w / 2 - 1; ++x) {
      worst = std::max(worst, std::abs(ours.u[y * (w / 2) + x] - ref.u[y * (w / 2) + x]));
      worst = std::max(worst, std::abs(ours.v[y * (w / 2) + x] - ref.v[y * (w / 2) + x]));
    }
  EXPECT_LE(worst, 2);
}

}  // namespace
}  // namespace vist
