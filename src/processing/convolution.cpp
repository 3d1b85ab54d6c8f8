#include "processing/convolution.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/image.h"
#include "platform/parallel.h"
#include "processing/pixel_ops.h"

namespace vist::convolution {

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

Plane::Plane(const Image& img)
    : base(img.Pixels()), stride(static_cast<size_t>(img.RowStride())), w(img.Width()), h(img.Height()),
      bpp(img.BytesPerPixel()) {}

namespace {

inline uint8_t Finish(double sum, double weight, bool absolute, bool normalise) {
  if (normalise) sum /= weight;
  if (absolute) sum = std::fabs(sum);
  return ClampTrunc(sum);
}

// One output byte with every neighbour checked: a neighbour across the left or
// right edge is the pixel at the other end of the previous / next row.
// Sums are in double: products of bytes and float weights are exact there, so
// a flat picture under normalised weights comes out unchanged.
template <typename Src>
inline uint8_t ConvolveAt(const Src& src, int x, int y, int c, const Kernel& k, bool absolute, bool normalise) {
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

}  // namespace

// --- interior rows -------------------------------------------------------------------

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

ConvolvePlan::ConvolvePlan(const std::array<float, 9>& kernel, bool abs, bool norm)
    : k(MakeKernel(kernel)), whole(WholeKernelOf(kernel, norm)), absolute(abs), normalise(norm) {
  if (!whole.usable) split = SplitKernelOf(kernel, k.totalWeight, abs, norm);
}

namespace {

// Any kernel: the rule's own loop, products added in its order. The route of
// kernels neither lane route takes, and the reference of both.
void PlainRow(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* d, int begin, int end, int bpp,
              const ConvolvePlan& p) {
  const double* kw = p.k.w;
  const double total = p.k.totalWeight;
  const bool absolute = p.absolute, normalise = p.normalise;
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
    d[i] = Finish(sum, total, absolute, normalise);
  }
}

// The lane forms below are written once, always inlined into one function
// per target: the same source gives the same bytes on every target.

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

__attribute__((always_inline)) inline void WholeRow(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                                                   uint8_t* d, int begin, int end, int bpp, const WholeKernel& k,
                                                   bool absolute, bool normalise) {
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

__attribute__((always_inline)) inline void SplitRow(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                                                   uint8_t* d, int begin, int end, int bpp,
                                                   const SplitKernel& kernel) {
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

void WholeRowLanes(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* d, int begin, int end, int bpp,
                   const ConvolvePlan& p) {
  WholeRow(r0, r1, r2, d, begin, end, bpp, p.whole, p.absolute, p.normalise);
}

void SplitRowLanes(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* d, int begin, int end, int bpp,
                   const ConvolvePlan& p) {
  SplitRow(r0, r1, r2, d, begin, end, bpp, p.split);
}

#ifdef VIST_CPU_X86
__attribute__((target("avx2"))) void WholeRowAvx2(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                                                  uint8_t* d, int begin, int end, int bpp, const ConvolvePlan& p) {
  WholeRow(r0, r1, r2, d, begin, end, bpp, p.whole, p.absolute, p.normalise);
}

__attribute__((target("avx2"))) void SplitRowAvx2(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                                                  uint8_t* d, int begin, int end, int bpp, const ConvolvePlan& p) {
  SplitRow(r0, r1, r2, d, begin, end, bpp, p.split);
}
#endif

constexpr cpu::Form<InteriorRowFn> kWholeRowTable[] = {
    {"plain", 0, PlainRow},
    {"lanes", 0, WholeRowLanes},
#ifdef VIST_CPU_X86
    {"lanes-avx2", cpu::kAvx2, WholeRowAvx2},
#endif
};

constexpr cpu::Form<InteriorRowFn> kSplitRowTable[] = {
    {"plain", 0, PlainRow},
    {"lanes", 0, SplitRowLanes},
#ifdef VIST_CPU_X86
    {"lanes-avx2", cpu::kAvx2, SplitRowAvx2},
#endif
};

}  // namespace

constinit const cpu::Family<InteriorRowFn> kWholeRowForms("convolution.whole_row", kWholeRowTable);
constinit const cpu::Family<InteriorRowFn> kSplitRowForms("convolution.split_row", kSplitRowTable);

namespace {
[[maybe_unused]] const bool kListed = cpu::List(kWholeRowForms) && cpu::List(kSplitRowForms);
}  // namespace

// --- rows and pictures -------------------------------------------------------------------

namespace {

template <typename Src>
void ConvolveRowOf(const Src& src, int y, const ConvolvePlan& p, uint8_t* out) {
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
    if (p.whole.usable) kWholeRowForms(r0, r1, r2, out, begin, end, bpp, p);
    else if (p.split.usable) kSplitRowForms(r0, r1, r2, out, begin, end, bpp, p);
    else PlainRow(r0, r1, r2, out, begin, end, bpp, p);
  }
  if (bpp == 4) {  // the lanes ran over alpha too
    const uint8_t* s = src.Row(y);
    for (int x = 0; x < w; ++x) out[4 * x + 3] = s[4 * x + 3];
  }
}

}  // namespace

void ConvolveRow(const Plane& src, int y, const ConvolvePlan& p, uint8_t* out) { ConvolveRowOf(src, y, p, out); }
void ConvolveRow(const NearRows& src, int y, const ConvolvePlan& p, uint8_t* out) { ConvolveRowOf(src, y, p, out); }

}  // namespace vist::convolution

namespace vist {

using convolution::ConvolveAt;
using convolution::ConvolvePlan;
using convolution::Kernel;
using convolution::MakeKernel;
using convolution::Plane;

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

void Convolve(Image& img, const std::array<float, 9>& kernel, bool absolute, bool normalise, CancelToken cancel) {
  if (img.IsEmpty() || cancel.Cancelled()) return;
  // In place, in bands of rows. A band keeps the original of each row it
  // overwrites for as long as the rows below need it (two rows: the edge
  // pixels reach two rows up and down), and takes the rows it shares with
  // the bands beside it from copies made before any band starts.
  const int w = img.Width(), h = img.Height(), bpp = img.BytesPerPixel();
  const size_t rowBytes = static_cast<size_t>(w) * bpp;
  const int bandRows = std::max(32, (h + 7) / 8), bands = (h + bandRows - 1) / bandRows;
  // Per boundary b (1 .. bands - 1) at row y = b x bandRows: rows y - 2 .. y + 1.
  std::vector<uint8_t> shared(rowBytes * 4 * static_cast<size_t>(std::max(bands - 1, 0)));
  const auto sharedRow = [&](int b, int ny) -> const uint8_t* {
    const int at = ny - (b * bandRows - 2);
    return shared.data() + rowBytes * (4 * static_cast<size_t>(b - 1) + at);
  };
  ParallelRows(bands - 1, [&](int b0, int b1) {
    for (int b = b0 + 1; b < b1 + 1; ++b)
      for (int k = 0; k < 4; ++k) {
        const int ny = b * bandRows - 2 + k;
        if (ny >= 0 && ny < h) std::memcpy(shared.data() + rowBytes * (4 * static_cast<size_t>(b - 1) + k), img.Row(ny), rowBytes);
      }
  });
  const ConvolvePlan plan(kernel, absolute, normalise);
  ParallelRows(bands, [&](int band0, int band1) {
    std::vector<uint8_t> ring(rowBytes * 3);  // originals of rows y - 2, y - 1, y by y % 3
    for (int b = band0; b < band1; ++b) {
      const int y0 = b * bandRows, y1 = std::min(h, y0 + bandRows);
      const auto original = [&](int ny) -> const uint8_t* {
        if (ny < 0 || ny >= h) return nullptr;
        if (ny < y0) return sharedRow(b, ny);
        if (ny >= y1) return sharedRow(b + 1, ny);
        return nullptr;  // inside the band: the caller knows
      };
      for (int y = y0; y < y1; ++y) {
        if (cancel.Cancelled()) return;
        uint8_t* row = img.Row(y);
        std::memcpy(ring.data() + rowBytes * (y % 3), row, rowBytes);
        convolution::NearRows near{{}, y, w, h, bpp};
        for (int d = -2; d <= 2; ++d) {
          const int ny = y + d;
          const uint8_t* p = original(ny);
          if (p == nullptr && ny >= y0 && ny < y1) p = d <= 0 ? ring.data() + rowBytes * (ny % 3) : img.Row(ny);
          near.rows[d + 2] = p;
        }
        ConvolveRow(near, y, plan, row);
      }
    }
  });
}

}  // namespace vist
