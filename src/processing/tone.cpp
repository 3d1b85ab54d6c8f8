#include "processing/tone.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "image/image.h"
#include "platform/parallel.h"
#include "processing/filter_list.h"
#include "processing/pixel_ops.h"

namespace vist {

// --- building blocks -----------------------------------------------------------------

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

// --- convolution -------------------------------------------------------------------------

namespace {

struct Kernel {
  double w[9];
  double aw[9];
  double totalWeight;  // sum of |w| when every neighbour counts
};

Kernel MakeKernel(const std::array<float, 9>& k) {
  Kernel kk{};
  for (int i = 0; i < 9; ++i) {
    kk.w[i] = k[i];
    kk.aw[i] = std::fabs(static_cast<double>(k[i]));
  }
  // Summed in the same order as the per-pixel rule so interior and edge
  // pixels divide by the same number.
  kk.totalWeight = 0;
  for (int i = 0; i < 9; ++i) kk.totalWeight += kk.aw[i];
  return kk;
}

inline uint8_t Finish(double sum, double weight, bool absolute, bool normalise) {
  if (normalise) sum /= weight;
  if (absolute) sum = std::fabs(sum);
  return ClampTrunc(sum);
}

// One output byte with every neighbour checked: a neighbour across the left or
// right edge is the pixel at the other end of the previous / next row.
// Sums are in double: products of bytes and float weights are exact there, so
// a flat picture under normalised weights comes out unchanged.
inline uint8_t ConvolveAt(const Image& src, int x, int y, int c, const Kernel& k, bool absolute, bool normalise) {
  const int w = src.Width(), h = src.Height(), bpp = src.BytesPerPixel();
  double sum = 0, weight = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      int nx = x + dx, ny = y + dy;
      if (nx < 0) {
        nx = w - 1;
        --ny;
      } else if (nx >= w) {
        nx = 0;
        ++ny;
      }
      if (ny < 0 || ny >= h) continue;
      const int ki = 3 * (dy + 1) + dx + 1;
      sum += src.Row(ny)[nx * bpp + c] * k.w[ki];
      weight += k.aw[ki];
    }
  return Finish(sum, weight, absolute, normalise);
}

}  // namespace

void ConvolveReference(Image& img, const std::array<float, 9>& kernel, bool absolute, bool normalise) {
  if (img.IsEmpty()) return;
  Image src;
  src.CopyFrom(img);
  const Kernel k = MakeKernel(kernel);
  const int bpp = img.BytesPerPixel();
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x)
      for (int c = 0; c < 3; ++c) img.Row(y)[x * bpp + c] = ConvolveAt(src, x, y, c, k, absolute, normalise);
}

void Convolve(Image& img, const std::array<float, 9>& kernel, bool absolute, bool normalise) {
  if (img.IsEmpty()) return;
  Image src;
  src.CopyFrom(img);
  const Kernel k = MakeKernel(kernel);
  const int w = img.Width(), h = img.Height(), bpp = img.BytesPerPixel();
  ParallelRows(h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = img.Row(y);
      const bool interiorRow = y > 0 && y < h - 1;
      if (!interiorRow || w < 3) {
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) d[x * bpp + c] = ConvolveAt(src, x, y, c, k, absolute, normalise);
        continue;
      }
      for (int c = 0; c < 3; ++c) {
        d[c] = ConvolveAt(src, 0, y, c, k, absolute, normalise);
        d[(w - 1) * bpp + c] = ConvolveAt(src, w - 1, y, c, k, absolute, normalise);
      }
      // Interior: all nine neighbours count, the weight is the kernel's total.
      const uint8_t* r0 = src.Row(y - 1);
      const uint8_t* r1 = src.Row(y);
      const uint8_t* r2 = src.Row(y + 1);
      const double* kw = k.w;
      for (int x = 1; x < w - 1; ++x) {
        for (int c = 0; c < 3; ++c) {
          const int i = x * bpp + c;
          double sum = 0;
          sum += r0[i - bpp] * kw[0];
          sum += r0[i] * kw[1];
          sum += r0[i + bpp] * kw[2];
          sum += r1[i - bpp] * kw[3];
          sum += r1[i] * kw[4];
          sum += r1[i + bpp] * kw[5];
          sum += r2[i - bpp] * kw[6];
          sum += r2[i] * kw[7];
          sum += r2[i + bpp] * kw[8];
          d[i] = Finish(sum, k.totalWeight, absolute, normalise);
        }
      }
    }
  });
}

// --- HSL -------------------------------------------------------------------------------

Hsl HslOf(uint8_t r8, uint8_t g8, uint8_t b8) {
  const float r = r8 * 0.003921569f, g = g8 * 0.003921569f, b = b8 * 0.003921569f;
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  Hsl out;
  out.l = (mx + mn) / 2;
  if (mx == mn) return out;
  const float d = mx - mn;
  out.s = out.l <= 0.5f ? d / (mx + mn) : d / (2 - mx - mn);
  if (mx == r) out.h = (g - b) / d;
  else if (mx == g) out.h = (b - r) / d + 2;
  else out.h = (r - g) / d + 4;
  return out;
}

void RgbFromHsl(const Hsl& hsl, uint8_t rgb[3]) {
  const float h = hsl.h, s = hsl.s, l = hsl.l;
  if (s == 0) {
    rgb[0] = rgb[1] = rgb[2] = ClampTrunc(l * 255);
    return;
  }
  const float t1 = l <= 0.5f ? l * (1 - s) : l - (1 - l) * s;
  const float t2 = 2 * l - t1;
  const float r = t2 - t1;
  float R, G, B;
  if (h < 1) {
    R = t2;
    if (h >= 0) {
      G = t1 + r * h;
      B = t1;
    } else {
      G = t1;
      B = t1 - r * h;
    }
  } else if (h < 3) {
    G = t2;
    if (h < 2) {
      R = t1 + r * (2 - h);
      B = t1;
    } else {
      R = t1;
      B = t1 + r * (h - 2);
    }
  } else {
    B = t2;
    if (h < 4) {
      R = t1;
      G = t1 + r * (4 - h);
    } else {
      R = t1 + r * (h - 4);
      G = t1;
    }
  }
  rgb[0] = ClampTrunc(R * 255);
  rgb[1] = ClampTrunc(G * 255);
  rgb[2] = ClampTrunc(B * 255);
}

// --- catalogue functions ---------------------------------------------------------------

float& AutoScaleRunningGain() {
  static float gain = 1.0f;
  return gain;
}

void AutoScale(Image& img, bool fast) {
  if (img.IsEmpty()) return;
  AddLevel(img, -MinimumLevel(img));
  float k = 255.0f / static_cast<float>(MaximumLevel(img) | 1);
  if (fast) {
    float& running = AutoScaleRunningGain();
    running = running * 0.95f + k * 0.05f;
    k = running;
  }
  Gain(img, k);
}

void MatchImages(Image& left, Image& right, bool fast) {
  if (left.IsEmpty() || right.IsEmpty()) return;
  const ChannelStats l = ChannelStatistics(left), r = ChannelStatistics(right);
  const int sumL = l.deviation[0] + l.deviation[1] + l.deviation[2];
  const int sumR = r.deviation[0] + r.deviation[1] + r.deviation[2];
  const bool adjustRight = sumL > sumR || fast;
  const ChannelStats& to = adjustRight ? l : r;
  const ChannelStats& from = adjustRight ? r : l;
  std::array<float, 3> scale{};
  std::array<int, 3> offset{};
  for (int c = 0; c < 3; ++c) {
    // A flat channel has no spread to stretch: only its mean moves.
    scale[c] = from.deviation[c] == 0 ? 1.0f
                                      : static_cast<float>(to.deviation[c]) / static_cast<float>(from.deviation[c]);
    offset[c] = static_cast<int>(to.mean[c] - from.mean[c]);
  }
  ChannelTransform(adjustRight ? right : left, scale, offset, from.mean);
}

void GammaLevels(Image& img, int minimum, int maximum, float gamma) {
  if (img.IsEmpty()) return;
  AddLevel(img, -minimum);
  Gain(img, 255.0f / static_cast<float>(maximum - minimum));
  ApplyGamma(img, gamma);
}

void GetSaturation(Image& img) {
  ForEachPixel(img, [](uint8_t* p) {
    const Hsl hsl = HslOf(p[0], p[1], p[2]);
    p[0] = p[1] = p[2] = ClampTrunc(255.0f * (1 - std::fabs(2 * hsl.l - 1)) * hsl.s);
  });
}

void FindEdges(Image& img) {
  if (img.IsEmpty()) return;
  Image a, bv;
  a.CopyFrom(img);
  bv.CopyFrom(img);
  Convolve(a, {-1, 0, 1, -2, 0, 2, -1, 0, 1}, true, false);
  Convolve(bv, {1, 2, 1, 0, 0, 0, -1, -2, -1}, true, false);
  Image::ImgAvg(bv, 0.5, a);
  MeanGrey(a);
  Convolve(a, {-1, -1, -1, -1, 10, -1, -1, -1, -1}, false, true);
  Threshold(a, 10);
  img = std::move(a);
}

void FindBrightest(Image& left, const Image& right) { Image::KeepBrighter(right, left); }

namespace {

// Rebuilds every masked byte of img from the plain average of the unmasked
// bytes of the same channel in the smallest square around it (radius up to
// 100) that holds any; the first row and column never serve. Rebuilt bytes
// stay masked, so the order does not matter and summed-area tables of the
// unmasked bytes answer each square at once.
void FillGhost(Image& img, const Image& mask) {
  const int w = img.Width(), h = img.Height(), bpp = img.BytesPerPixel(), mb = mask.BytesPerPixel();
  if (w != mask.Width() || h != mask.Height()) return;
  const size_t sw = static_cast<size_t>(w) + 1;
  std::vector<uint64_t> sum(sw * (h + 1)), count(sw * (h + 1));
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < h; ++y) {
      uint64_t rs = 0, rc = 0;
      for (int x = 0; x < w; ++x) {
        const bool serves = y >= 1 && x >= 1 && mask.Row(y)[x * mb + c] != 255;
        if (serves) {
          rs += img.Row(y)[x * bpp + c];
          ++rc;
        }
        sum[(y + 1) * sw + x + 1] = sum[y * sw + x + 1] + rs;
        count[(y + 1) * sw + x + 1] = count[y * sw + x + 1] + rc;
      }
    }
    auto box = [&](const std::vector<uint64_t>& t, int x0, int y0, int x1, int y1) {
      return t[(y1 + 1) * sw + x1 + 1] - t[y0 * sw + x1 + 1] - t[(y1 + 1) * sw + x0] + t[y0 * sw + x0];
    };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (mask.Row(y)[x * mb + c] != 255) continue;
        uint8_t value = 0;
        for (int j = 1; j <= 100; ++j) {
          const int x0 = std::max(0, x - j), y0 = std::max(0, y - j);
          const int x1 = std::min(w - 1, x + j), y1 = std::min(h - 1, y + j);
          const uint64_t n = box(count, x0, y0, x1, y1);
          if (n > 0) {
            value = static_cast<uint8_t>(box(sum, x0, y0, x1, y1) / n);
            break;
          }
        }
        img.Row(y)[x * bpp + c] = value;
      }
  }
}

}  // namespace

void DeGhost(Image& left, Image& right) {
  if (left.IsEmpty() || right.IsEmpty()) return;
  Image gl, gr;
  gl.CopyFrom(left);
  gr.CopyFrom(right);
  MeanGrey(gl);
  MeanGrey(gr);
  AbsoluteDifference(gr, gl);
  FindEdges(gr);
  Dilate(gr);
  FillGhost(left, gr);
  FillGhost(right, gr);
}

void Smooth(Image& img) { Convolve(img, {0.7f, 1, 0.7f, 1, 2, 1, 0.7f, 1, 0.7f}, false, true); }

void ColourFilter(Image& left, Image& right, const FilterParams& flags) {
  auto keep = [](Image& img, bool r, bool g, bool b) {
    const bool held[3] = {r, g, b};
    if (held[0] && held[1] && held[2]) return;
    ForEachPixel(img, [&](uint8_t* p) {
      for (int c = 0; c < 3; ++c)
        if (!held[c]) p[c] = 0;
    });
  };
  keep(left, flags[0] != 0, flags[2] != 0, flags[4] != 0);
  keep(right, flags[1] != 0, flags[3] != 0, flags[5] != 0);
}

void ConvertToTridelta(Image& left, Image& right) {
  if (!left.IsEmpty()) left.Rotate90(true);
  if (!right.IsEmpty()) right.Rotate90(false);
}

}  // namespace vist

namespace vist {

std::array<bool, 3> ChannelsHeld(const Image& img) {
  std::array<bool, 3> held{};
  if (img.IsEmpty()) return held;
  const ChannelSums s = SumsOf(img);
  const double most = std::max({s.sum[0], s.sum[1], s.sum[2]});
  for (int c = 0; c < 3; ++c) held[c] = s.sum[c] > 0.1 * most;
  return held;
}

bool IsGreyImage(const Image& img) {
  if (img.IsEmpty()) return false;
  int64_t total = 0;
  const int w = img.Width(), bpp = img.BytesPerPixel();
  for (int y = 0; y < img.Height(); ++y) {
    const uint8_t* p = img.Row(y);
    for (int x = 0; x < w; ++x, p += bpp) total += 2 * p[1] - p[0] - p[2];
  }
  return total == 0;
}

void PresetChannelFlags(const Image& left, const Image& right, FilterParams& flags) {
  std::array<bool, 3> l = ChannelsHeld(left), r = ChannelsHeld(right);
  if (IsGreyImage(left))
    for (int c = 0; c < 3; ++c) l[c] = !r[c];
  if (IsGreyImage(right))
    for (int c = 0; c < 3; ++c) r[c] = !l[c];
  for (int c = 0; c < 3; ++c) {
    flags[2 * c] = l[c] ? 1.0f : 0.0f;
    flags[2 * c + 1] = r[c] ? 1.0f : 0.0f;
  }
}

}  // namespace vist
