#include "processing/tone.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>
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

// The source of a convolution: plain pointers, so the per-pixel rule does not
// ask the pixbuf for its layout at every neighbour.
struct Plane {
  const uint8_t* base;
  size_t stride;
  int w, h, bpp;
  explicit Plane(const Image& img)
      : base(img.Pixels()), stride(static_cast<size_t>(img.RowStride())), w(img.Width()), h(img.Height()),
        bpp(img.BytesPerPixel()) {}
  Plane(const uint8_t* b, size_t s, int width, int height, int bytesPerPixel)
      : base(b), stride(s), w(width), h(height), bpp(bytesPerPixel) {}
  const uint8_t* Row(int y) const { return base + static_cast<size_t>(y) * stride; }
};

// One output byte with every neighbour checked: a neighbour across the left or
// right edge is the pixel at the other end of the previous / next row.
// Sums are in double: products of bytes and float weights are exact there, so
// a flat picture under normalised weights comes out unchanged.
inline uint8_t ConvolveAt(const Plane& src, int x, int y, int c, const Kernel& k, bool absolute, bool normalise) {
  double sum = 0, weight = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      int nx = x + dx, ny = y + dy;
      if (nx < 0) {
        nx = src.w - 1;
        --ny;
      } else if (nx >= src.w) {
        nx = 0;
        ++ny;
      }
      if (ny < 0 || ny >= src.h) continue;
      const int ki = 3 * (dy + 1) + dx + 1;
      sum += src.Row(ny)[nx * src.bpp + c] * k.w[ki];
      weight += k.aw[ki];
    }
  return Finish(sum, weight, absolute, normalise);
}

// --- interior rows in lanes ---
// Interior bytes [begin, end) of a row (x = 1 .. W - 2, every channel byte,
// alpha included; the caller puts alpha back): all nine neighbours count, so
// the weight is the kernel's total.

// Kernels of whole numbers whose sums stay inside 16 bits (the edge kernels):
// the double sum of the rule is then an exact integer, and so is any sum in
// 16-bit lanes. Normalised, the rule's trunc(sum / total) in double is the
// integer quotient (the exact quotient lies at least 1 / total below the next
// whole number, far more than a double's rounding at 255), taken here as
// (t x magic) >> 16, exact for 0 <= t <= 255 x total when
// 255 x total x (magic x total - 2^16) < 2^16.
struct WholeKernel {
  bool usable = false;
  int16_t w[9] = {};
  int total = 0;
  uint32_t magic = 0;
};

WholeKernel WholeKernelOf(const std::array<float, 9>& k, bool normalise) {
  WholeKernel wk;
  long total = 0;
  for (int i = 0; i < 9; ++i) {
    if (!(std::fabs(k[i]) <= 128) || k[i] != std::trunc(k[i])) return wk;
    wk.w[i] = static_cast<int16_t>(k[i]);
    total += std::abs(wk.w[i]);
  }
  if (255 * total > 32767) return wk;
  wk.total = static_cast<int>(total);
  if (normalise) {
    if (total == 0) return wk;  // 0 / 0: the plain loop keeps the rule's NaN handling
    if (total > 1) {
      wk.magic = static_cast<uint32_t>((65536 + total - 1) / total);
      if (255 * total * (static_cast<long>(wk.magic) * total - 65536) >= 65536) return wk;
    }
  }
  wk.usable = true;
  return wk;
}

typedef int32_t I16x __attribute__((vector_size(64)));

__attribute__((always_inline)) inline void WholeLanes(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                                                      uint8_t* d, int i, int bpp, const WholeKernel& k,
                                                      bool absolute, bool normalise) {
  using namespace lanes;
  const uint8_t* rows[3] = {r0, r1, r2};
  S16 sum = {};
  for (int ky = 0; ky < 3; ++ky)
    for (int kx = 0; kx < 3; ++kx) {
      const int16_t wt = k.w[3 * ky + kx];
      if (wt == 0) continue;
      S16 v;
      LoadWide(v, rows[ky] + i + (kx - 1) * bpp);
      sum += v * wt;
    }
  if (absolute) sum = sum < 0 ? -sum : sum;
  sum = sum > 0 ? sum : S16{};
  if (normalise && k.total > 1) {
    const int16_t most = static_cast<int16_t>(255 * k.total);
    sum = sum < most ? sum : S16{} + most;
    const I16x q = (__builtin_convertvector(sum, I16x) * static_cast<int32_t>(k.magic)) >> 16;
    sum = __builtin_convertvector(q, S16);
  }
  sum = sum < 255 ? sum : S16{} + 255;
  Store(d + i, __builtin_convertvector(sum, B16));
}

__attribute__((target_clones("avx2", "default"))) void WholeRow(const uint8_t* r0, const uint8_t* r1,
                                                                const uint8_t* r2, uint8_t* d, int begin, int end,
                                                                int bpp, const WholeKernel& k, bool absolute,
                                                                bool normalise) {
  int i = begin;
  for (; i + 16 <= end; i += 16) WholeLanes(r0, r1, r2, d, i, bpp, k, absolute, normalise);
  // The last group overlaps the previous one and writes the same values again.
  if (i < end && end - begin >= 16) WholeLanes(r0, r1, r2, d, end - 16, bpp, k, absolute, normalise);
  else
    for (; i < end; ++i) {
      int sum = 0;
      for (int kx = 0; kx < 3; ++kx)
        sum += r0[i + (kx - 1) * bpp] * k.w[kx] + r1[i + (kx - 1) * bpp] * k.w[3 + kx] +
               r2[i + (kx - 1) * bpp] * k.w[6 + kx];
      if (absolute) sum = std::abs(sum);
      sum = std::max(sum, 0);
      if (normalise) sum /= std::max(k.total, 1);
      d[i] = static_cast<uint8_t>(std::min(sum, 255));
    }
}

// Kernels of whole numbers and one fraction, not absolute (Smooth). All
// weights are whole multiples of a grid step 2^g (g <= 0). When 255 x sum |w|
// is below 2^53 steps, every product and partial sum of the rule is exact in
// double, so its sum S is the exact one, N steps, and the weight W is M steps.
// The stored byte is then trunc(N / M) in double, which is floor(N / M) for
// N >= 0 (a quotient that is not whole lies at least 1 / M below the next
// whole number, far more than a double's rounding at 255), and 0 for N < 0.
// The lanes find that floor without the double division: sums of the bytes
// under the whole weights and under the fraction in 16-bit lanes, a float
// estimate t of N / M rounded to the nearest whole q (t is within 0.01 of
// N / M), then the exact remainder X = N - q M, which is below 2^31 in size and
// so exact in wrapping 32-bit arithmetic: floor = q - (X < 0).
struct SplitKernel {
  bool usable = false;
  int16_t whole[9] = {};  // whole-number weights, 0 under the fraction
  int16_t under[9] = {};  // 1 under the fraction
  float fraction = 0;
  float inverse = 1;                  // 1 / W as a float (1 when not normalised)
  uint32_t stepsWhole = 0, stepsFraction = 0, stepsWeight = 0;  // 2^-g, f 2^-g, M modulo 2^32
};

SplitKernel SplitKernelOf(const std::array<float, 9>& k, double total, bool absolute, bool normalise) {
  SplitKernel sk;
  if (absolute) return sk;
  int grid = 0;
  double absSum = 0, wholeSum = 0;
  bool hasFraction = false;
  for (int i = 0; i < 9; ++i) {
    const float w = k[i];
    if (!std::isfinite(w)) return sk;
    absSum += std::fabs(w);
    if (w == 0) continue;
    int e;
    double m = std::ldexp(std::frexp(static_cast<double>(w), &e), 24);  // w = m 2^(e - 24), m whole
    while (m == std::trunc(m / 2) * 2) {                                  // down to the lowest set bit
      m /= 2;
      ++e;
    }
    grid = std::min(grid, e - 24);
    if (w == std::trunc(w) && std::fabs(w) <= 128) {
      sk.whole[i] = static_cast<int16_t>(w);
      wholeSum += std::fabs(w);
    } else if (!hasFraction || w == sk.fraction) {
      hasFraction = true;
      sk.fraction = w;
      sk.under[i] = 1;
    } else {
      return sk;  // a second fraction value: the plain loop
    }
  }
  const double weight = normalise ? total : 1;
  if (!(weight > 0) || 255 * wholeSum > 32767) return sk;
  const double maxSteps = std::ldexp(255 * absSum, -grid), weightSteps = std::ldexp(weight, -grid);
  // Exact sums; |X| <= 0.51 M < 2^31; the float estimate within 0.01 (its
  // error is a few float roundings of numbers up to 255 x sum |w| / W).
  if (!(maxSteps < 9007199254740992.0) || !(weightSteps <= 2147483648.0) || !(255 * absSum / weight < 4096)) return sk;
  const auto modulo = [](double steps) { return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(steps))); };
  sk.stepsWhole = modulo(std::ldexp(1.0, -grid));
  sk.stepsFraction = modulo(std::ldexp(static_cast<double>(sk.fraction), -grid));
  sk.stepsWeight = modulo(weightSteps);
  sk.inverse = static_cast<float>(1 / weight);
  sk.usable = true;
  return sk;
}

__attribute__((target_clones("avx2", "default"))) void SplitRow(const uint8_t* r0, const uint8_t* r1,
                                                                const uint8_t* r2, uint8_t* d, int begin, int end,
                                                                int bpp, const SplitKernel& kernel) {
  using namespace lanes;
  // Locals: stores through d (bytes) could alias the kernel otherwise.
  const SplitKernel k = kernel;
  S16 ww[9];
  for (int j = 0; j < 9; ++j) ww[j] = S16{} + k.whole[j];
  const F8 fraction = F8{} + k.fraction, inverse = F8{} + k.inverse;
  const U8 stepsWhole = U8{} + k.stepsWhole, stepsFraction = U8{} + k.stepsFraction;
  const U8 stepsWeight = U8{} + k.stepsWeight;
  // Widening and narrowing go by halves: those are the conversions the
  // compilers turn into single instructions.
  const auto eight = [&](S8 whole16, S8 under16) __attribute__((always_inline)) {
    const I8 whole = __builtin_convertvector(whole16, I8), under = __builtin_convertvector(under16, I8);
    F8 t = (__builtin_convertvector(whole, F8) + __builtin_convertvector(under, F8) * fraction) * inverse;
    t = t > 0 ? t : F8{};
    const I8 q = __builtin_convertvector(t + 0.5f, I8);
    const U8 x = (U8)whole * stepsWhole + (U8)under * stepsFraction - (U8)q * stepsWeight;
    I8 floor = q + ((I8)x >> 31);
    floor = floor > 0 ? floor : I8{};
    floor = floor < 255 ? floor : I8{} + 255;
    return __builtin_convertvector(floor, S8);
  };
  const auto group = [&](int i) __attribute__((always_inline)) {
    S16 whole = {}, under = {};
    const uint8_t* rows[3] = {r0 + i - bpp, r1 + i - bpp, r2 + i - bpp};
#pragma GCC unroll 9
    for (int j = 0; j < 9; ++j) {
      S16 v;
      LoadWide(v, rows[j / 3] + (j % 3) * bpp);
      // Each tap is under a whole weight or under the fraction (or none): the
      // same branch for every group, so it predicts perfectly.
      if (k.whole[j] != 0) whole += v * ww[j];
      else if (k.under[j] != 0) under += v;
    }
    const S8 lo = eight(__builtin_shufflevector(whole, whole, 0, 1, 2, 3, 4, 5, 6, 7),
                        __builtin_shufflevector(under, under, 0, 1, 2, 3, 4, 5, 6, 7));
    const S8 hi = eight(__builtin_shufflevector(whole, whole, 8, 9, 10, 11, 12, 13, 14, 15),
                        __builtin_shufflevector(under, under, 8, 9, 10, 11, 12, 13, 14, 15));
    const S16 r = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    Store(d + i, __builtin_convertvector(r, B16));
  };
  int i = begin;
  for (; i + 16 <= end; i += 16) group(i);
  if (i < end && end - begin >= 16) {
    group(end - 16);  // overlaps the last group, writes the same values again
    return;
  }
  // (An array, not a chain of ?: on the row pointers: GCC 12 with
  // -fsanitize=shift read every tap from the last row through that chain.)
  const uint8_t* const tapRows[3] = {r0, r1, r2};
  for (; i < end; ++i) {  // rows narrower than one group: the same arithmetic per byte
    int whole = 0, under = 0;
    for (int j = 0; j < 9; ++j) {
      const int b = tapRows[j / 3][i + (j % 3 - 1) * bpp];
      whole += b * k.whole[j];
      under += b * k.under[j];
    }
    const float t = std::max((static_cast<float>(whole) + static_cast<float>(under) * k.fraction) * k.inverse, 0.0f);
    const int32_t q = static_cast<int32_t>(t + 0.5f);
    const uint32_t x = static_cast<uint32_t>(whole) * k.stepsWhole + static_cast<uint32_t>(under) * k.stepsFraction -
                       static_cast<uint32_t>(q) * k.stepsWeight;
    d[i] = static_cast<uint8_t>(std::clamp(q - (static_cast<int32_t>(x) < 0 ? 1 : 0), 0, 255));
  }
}

// Any other kernel: the rule's own loop, products added in its order.
void PlainRow(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* d, int begin, int end, int bpp,
              const Kernel& k, bool absolute, bool normalise) {
  const double* kw = k.w;
  for (int i = begin; i < end; ++i) {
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

// A kernel with the route its interior rows take.
struct ConvolvePlan {
  Kernel k;
  WholeKernel whole;
  SplitKernel split;
  bool absolute, normalise;
  ConvolvePlan(const std::array<float, 9>& kernel, bool abs, bool norm)
      : k(MakeKernel(kernel)), whole(WholeKernelOf(kernel, norm)), absolute(abs), normalise(norm) {
    if (!whole.usable) split = SplitKernelOf(kernel, k.totalWeight, abs, norm);
  }
};

// Row y of the convolution of src into out (W x bpp bytes). Channels 0..2
// (the one channel of a grey plane) are computed; a fourth channel is
// copied from src.
void ConvolveRow(const Plane& src, int y, const ConvolvePlan& p, uint8_t* out) {
  const int w = src.w, h = src.h, bpp = src.bpp, channels = std::min(bpp, 3);
  if (y == 0 || y == h - 1 || w < 3) {
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) out[x * bpp + c] = ConvolveAt(src, x, y, c, p.k, p.absolute, p.normalise);
  } else {
    for (int c = 0; c < channels; ++c) {
      out[c] = ConvolveAt(src, 0, y, c, p.k, p.absolute, p.normalise);
      out[(w - 1) * bpp + c] = ConvolveAt(src, w - 1, y, c, p.k, p.absolute, p.normalise);
    }
    const uint8_t *r0 = src.Row(y - 1), *r1 = src.Row(y), *r2 = src.Row(y + 1);
    const int begin = bpp, end = (w - 1) * bpp;
    if (p.whole.usable) WholeRow(r0, r1, r2, out, begin, end, bpp, p.whole, p.absolute, p.normalise);
    else if (p.split.usable) SplitRow(r0, r1, r2, out, begin, end, bpp, p.split);
    else PlainRow(r0, r1, r2, out, begin, end, bpp, p.k, p.absolute, p.normalise);
  }
  if (bpp == 4) {  // the lanes ran over alpha too
    const uint8_t* s = src.Row(y);
    for (int x = 0; x < w; ++x) out[4 * x + 3] = s[4 * x + 3];
  }
}

}  // namespace

void ConvolveReference(Image& img, const std::array<float, 9>& kernel, bool absolute, bool normalise) {
  if (img.IsEmpty()) return;
  Image src;
  src.CopyFrom(img);
  const Kernel k = MakeKernel(kernel);
  const Plane plane(src);
  const int bpp = img.BytesPerPixel();
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x)
      for (int c = 0; c < 3; ++c) img.Row(y)[x * bpp + c] = ConvolveAt(plane, x, y, c, k, absolute, normalise);
}

void Convolve(Image& img, const std::array<float, 9>& kernel, bool absolute, bool normalise) {
  if (img.IsEmpty()) return;
  // The source copy goes into a buffer kept by the calling thread: a fresh
  // picture-sized allocation per call (per video frame) costs more in page
  // faults than the convolution. A call nested in another on the same thread
  // (a worker running a further task while it waits) takes its own buffer.
  static thread_local std::vector<uint8_t> kept;
  static thread_local bool keptInUse = false;
  std::vector<uint8_t> own;
  const bool useKept = !keptInUse;
  std::vector<uint8_t>& copy = useKept ? kept : own;
  keptInUse = true;
  const int w = img.Width(), h = img.Height(), bpp = img.BytesPerPixel();
  const size_t rowBytes = static_cast<size_t>(w) * bpp;
  copy.resize(rowBytes * h);
  uint8_t* const dbase = img.Pixels();
  const size_t dstride = static_cast<size_t>(img.RowStride());
  ParallelRows(h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) std::memcpy(copy.data() + rowBytes * y, dbase + dstride * y, rowBytes);
  });
  const ConvolvePlan plan(kernel, absolute, normalise);
  const Plane plane(copy.data(), rowBytes, w, h, bpp);
  ParallelRows(h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) ConvolveRow(plane, y, plan, dbase + static_cast<size_t>(y) * dstride);
  });
  if (useKept) keptInUse = false;
}

namespace {

const std::array<float, 9> kEdgesAcross = {-1, 0, 1, -2, 0, 2, -1, 0, 1};
const std::array<float, 9> kEdgesDown = {1, 2, 1, 0, 0, 0, -1, -2, -1};
const std::array<float, 9> kSharpen = {-1, -1, -1, -1, 10, -1, -1, -1, -1};

}  // namespace

namespace {

// The steps of FindEdgesReference without a picture between them: per row
// both edge passes, their mean ((a + b) / 2 exactly: halves of bytes are
// exact in double) and the mean grey go into one grey plane; the sharpening
// pass sees three equal channels, so it runs once on that plane (the edge
// rule picks the same neighbours per pixel). Each sharpened row goes to
// emit(y, row) for the threshold.
template <typename Emit>
void EdgeRows(const Image& img, Emit&& emit) {
  const Plane src(img);
  const int w = src.w, h = src.h, bpp = src.bpp;
  std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
  const ConvolvePlan across(kEdgesAcross, true, false), down(kEdgesDown, true, false);
  ParallelRows(h, [&](int y0, int y1) {
    std::vector<uint8_t> a(static_cast<size_t>(w) * bpp), b(a.size());
    for (int y = y0; y < y1; ++y) {
      ConvolveRow(src, y, across, a.data());
      ConvolveRow(src, y, down, b.data());
      uint8_t* g = grey.data() + static_cast<size_t>(y) * w;
      for (int x = 0; x < w; ++x) {
        const uint8_t* pa = a.data() + x * bpp;
        const uint8_t* pb = b.data() + x * bpp;
        g[x] = static_cast<uint8_t>((((pa[0] + pb[0]) >> 1) + ((pa[1] + pb[1]) >> 1) + ((pa[2] + pb[2]) >> 1)) / 3);
      }
    }
  });
  const Plane plane(grey.data(), static_cast<size_t>(w), w, h, 1);
  const ConvolvePlan sharpen(kSharpen, false, true);
  ParallelRows(h, [&](int y0, int y1) {
    std::vector<uint8_t> row(static_cast<size_t>(w));
    for (int y = y0; y < y1; ++y) {
      ConvolveRow(plane, y, sharpen, row.data());
      emit(y, row.data());
    }
  });
}

}  // namespace

void FindEdges(Image& img) {
  if (img.IsEmpty()) return;
  const int w = img.Width(), bpp = img.BytesPerPixel();
  uint8_t* const dbase = img.Pixels();
  const size_t dstride = static_cast<size_t>(img.RowStride());
  EdgeRows(img, [&](int y, const uint8_t* row) {
    uint8_t* d = dbase + static_cast<size_t>(y) * dstride;
    for (int x = 0; x < w; ++x, d += bpp) d[0] = d[1] = d[2] = row[x] > 10 ? 255 : 0;
  });
}

void FindEdgesMask(const Image& img, uint8_t* mask) {
  if (img.IsEmpty()) return;
  const int w = img.Width();
  EdgeRows(img, [&](int y, const uint8_t* row) {
    uint8_t* m = mask + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) m[x] = row[x] > 10 ? 1 : 0;
  });
}

void FindEdgesReference(Image& img) {
  if (img.IsEmpty()) return;
  Image a, bv;
  a.CopyFrom(img);
  bv.CopyFrom(img);
  ConvolveReference(a, kEdgesAcross, true, false);
  ConvolveReference(bv, kEdgesDown, true, false);
  Image::ImgAvg(bv, 0.5, a);
  MeanGrey(a);
  ConvolveReference(a, kSharpen, false, true);
  Threshold(a, 10);
  img = std::move(a);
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

void AutoScale(Image& img, bool fast, float& runningGain) {
  if (img.IsEmpty()) return;
  AddLevel(img, -MinimumLevel(img));
  float k = 255.0f / static_cast<float>(MaximumLevel(img) | 1);
  if (fast) {
    runningGain = runningGain * 0.95f + k * 0.05f;
    k = runningGain;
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
