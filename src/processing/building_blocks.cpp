#include "processing/building_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "image/image.h"
#include "platform/parallel.h"
#include "processing/pixel_ops.h"

namespace vist {

void AddLevel(Image& img, int k) {
  ForEachPixel(img, [k](uint8_t* p) {
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::clamp(p[c] + k, 0, 255));
  });
}

void Gain(Image& img, float k) {
  ForEachPixel(img, [k](uint8_t* p) {
    for (int c = 0; c < 3; ++c) {
      const float v = p[c] * k;
      // An infinite gain (levels with maximum == minimum) must give black, not white.
      p[c] = std::isfinite(v) ? ClampTrunc(v) : 0;
    }
  });
}

void ApplyGamma(Image& img, float gamma) {
  uint8_t table[256];
  for (int v = 0; v < 256; ++v)
    table[v] = ClampTrunc(std::pow(v * 0.003921569f, 1.0f / gamma) * 255.0f);
  ForEachPixel(img, [&](uint8_t* p) {
    for (int c = 0; c < 3; ++c) p[c] = table[p[c]];
  });
}

namespace {

struct MinMax {
  int lo = 255, hi = 0;
  // Merging partial results: the smaller minimum, the larger maximum.
  MinMax& operator+=(const MinMax& o) {
    lo = std::min(lo, o.lo);
    hi = std::max(hi, o.hi);
    return *this;
  }
};

MinMax Extremes(const Image& img) {
  if (img.IsEmpty()) return MinMax{0, 0};
  const int w = img.Width(), bpp = img.BytesPerPixel();
  return ParallelRowsSum<MinMax>(img.Height(), [&](int y0, int y1, MinMax& m) {
    MinMax local;
    for (int y = y0; y < y1; ++y) {
      const uint8_t* p = img.Row(y);
      for (int x = 0; x < w; ++x, p += bpp)
        for (int c = 0; c < 3; ++c) {
          local.lo = std::min<int>(local.lo, p[c]);
          local.hi = std::max<int>(local.hi, p[c]);
        }
    }
    m += local;
  });
}

struct ChannelSums {
  std::array<double, 3> sum{};
  ChannelSums& operator+=(const ChannelSums& o) {
    for (int c = 0; c < 3; ++c) sum[c] += o.sum[c];
    return *this;
  }
};

ChannelSums SumsOf(const Image& img) {
  const int w = img.Width(), bpp = img.BytesPerPixel();
  return ParallelRowsSum<ChannelSums>(img.IsEmpty() ? 0 : img.Height(), [&](int y0, int y1, ChannelSums& s) {
    for (int y = y0; y < y1; ++y) {
      uint64_t row[3] = {0, 0, 0};
      const uint8_t* p = img.Row(y);
      for (int x = 0; x < w; ++x, p += bpp)
        for (int c = 0; c < 3; ++c) row[c] += p[c];
      for (int c = 0; c < 3; ++c) s.sum[c] += static_cast<double>(row[c]);
    }
  });
}

}  // namespace

std::array<double, 3> ChannelTotals(const Image& img) {
  if (img.IsEmpty()) return {};
  return SumsOf(img).sum;
}

int MinimumLevel(const Image& img) { return Extremes(img).lo; }
int MaximumLevel(const Image& img) { return Extremes(img).hi; }

float MeanLevel(const Image& img) {
  if (img.IsEmpty()) return 0;
  const ChannelSums s = SumsOf(img);
  const double count = 3.0 * img.Width() * img.Height();
  return static_cast<float>((s.sum[0] + s.sum[1] + s.sum[2]) / count);
}

void Invert(Image& img) {
  ForEachPixel(img, [](uint8_t* p) {
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(255 - p[c]);
  });
}

void LumaGrey(Image& img) {
  ForEachPixel(img, [](uint8_t* p) { p[0] = p[1] = p[2] = static_cast<uint8_t>((222 * p[0] + 707 * p[1] + 71 * p[2]) / 1000); });
}

void MeanGrey(Image& img) {
  ForEachPixel(img, [](uint8_t* p) { p[0] = p[1] = p[2] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3); });
}

void Threshold(Image& img, int t) {
  ForEachPixel(img, [t](uint8_t* p) {
    for (int c = 0; c < 3; ++c) p[c] = p[c] > t ? 255 : 0;
  });
}

ChannelStats ChannelStatistics(const Image& img) {
  ChannelStats st;
  if (img.IsEmpty()) return st;
  const double count = static_cast<double>(img.Width()) * img.Height();
  const ChannelSums s = SumsOf(img);
  std::array<int, 3> whole{};
  for (int c = 0; c < 3; ++c) {
    st.mean[c] = static_cast<float>(s.sum[c] / count);
    whole[c] = static_cast<int>(st.mean[c]);
  }
  struct Dev {
    std::array<uint64_t, 3> d{};
    Dev& operator+=(const Dev& o) {
      for (int c = 0; c < 3; ++c) d[c] += o.d[c];
      return *this;
    }
  };
  const int w = img.Width(), bpp = img.BytesPerPixel();
  const Dev dev = ParallelRowsSum<Dev>(img.Height(), [&](int y0, int y1, Dev& part) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* p = img.Row(y);
      for (int x = 0; x < w; ++x, p += bpp)
        for (int c = 0; c < 3; ++c) part.d[c] += static_cast<uint64_t>(std::abs(whole[c] - p[c]));
    }
  });
  const uint64_t n = static_cast<uint64_t>(img.Width()) * img.Height();
  for (int c = 0; c < 3; ++c) st.deviation[c] = static_cast<int>(dev.d[c] / n);
  return st;
}

void ChannelTransform(Image& img, const std::array<float, 3>& scale, const std::array<int, 3>& offset,
                      const std::array<float, 3>& centre) {
  std::array<int, 3> m{};
  for (int c = 0; c < 3; ++c) m[c] = static_cast<int>(centre[c]);
  ForEachPixel(img, [&](uint8_t* p) {
    for (int c = 0; c < 3; ++c) {
      const float v = static_cast<float>(p[c] - m[c]) * scale[c];
      p[c] = ClampTrunc(static_cast<double>(static_cast<int>(v) + offset[c] + m[c]));
    }
  });
}

void AbsoluteDifference(Image& a, const Image& b) {
  if (a.IsEmpty() || b.IsEmpty()) return;
  const int w = std::min(a.Width(), b.Width()), h = std::min(a.Height(), b.Height());
  const int ab = a.BytesPerPixel(), bb = b.BytesPerPixel();
  for (int y = 0; y < h; ++y) {
    uint8_t* pa = a.Row(y);
    const uint8_t* pb = b.Row(y);
    for (int x = 0; x < w; ++x, pa += ab, pb += bb)
      for (int c = 0; c < 3; ++c) pa[c] = static_cast<uint8_t>(std::abs(pa[c] - pb[c]));
  }
}

void Dilate(Image& img) {
  if (img.IsEmpty()) return;
  Image src;
  src.CopyFrom(img);
  const int w = img.Width(), h = img.Height(), bpp = img.BytesPerPixel();
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x)
      for (int c = 0; c < 3; ++c) {
        uint8_t m = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) m = std::max(m, src.Row(y + dy)[(x + dx) * bpp + c]);
        img.Row(y)[x * bpp + c] = m;
      }
}

}  // namespace vist
