/*
 * Converts packed RGB or RGBA pictures to three YUV planes, with chroma halved both ways, in
 * integer arithmetic. RgbToYuv420 splits the picture into pairs of rows and shares them out to run
 * in parallel. Each pair goes through the kernel table to RowPair, which writes one or two luma
 * rows and one row each of U and V.
 */
#include "video/yuv.h"

#include "platform/cpu_kernels.h"
#include "platform/parallel.h"

// The byte loops vectorise only at -O3; the machine-specific form (AVX2) in
// the kernel table is picked on first use where the processor has it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

namespace vist {

namespace {

// Fixed-point BT.601 limited range, 8 fractional bits.
constexpr int kYR = 66, kYG = 129, kYB = 25;
// Each set of chroma weights adds up to 0, so every grey comes out as exactly 128.
constexpr int kUR = -38, kUG = -74, kUB = 112;
constexpr int kVR = 112, kVG = -94, kVB = -18;

template <int BPP>
inline __attribute__((always_inline)) void LumaRow(const uint8_t* __restrict s, uint8_t* __restrict y, int w) {
  for (int x = 0; x < w; ++x) {
    const int r = s[x * BPP], g = s[x * BPP + 1], b = s[x * BPP + 2];
    // Adding 128, half of 256, makes the shift round to nearest. White gives (220 * 255 + 128) >>
    // 8 = 219, plus 16 = 235; black gives 16.
    y[x] = static_cast<uint8_t>(((kYR * r + kYG * g + kYB * b + 128) >> 8) + 16);
  }
}

// Chroma of one row pair; `b` is the second row (the first again at the
// bottom of an odd height). Whole pairs of columns here, the odd last column
// in ChromaEdge.
template <int BPP>
inline __attribute__((always_inline)) void ChromaRow(const uint8_t* __restrict a, const uint8_t* __restrict b,
                                                     uint8_t* __restrict u, uint8_t* __restrict v, int pairs) {
  for (int x = 0; x < pairs; ++x) {
    const int i = 2 * x * BPP, j = i + BPP;
    const int r = a[i] + a[j] + b[i] + b[j];
    const int g = a[i + 1] + a[j + 1] + b[i + 1] + b[j + 1];
    const int bl = a[i + 2] + a[j + 2] + b[i + 2] + b[j + 2];
    // The sums hold four pixels, so the shift is 8 fractional bits plus 2, and 512 is half of that
    // divisor. Four pure red pixels give r = 1020, hence u = 90 and v = 240.
    u[x] = static_cast<uint8_t>(((kUR * r + kUG * g + kUB * bl + 512) >> 10) + 128);
    v[x] = static_cast<uint8_t>(((kVR * r + kVG * g + kVB * bl + 512) >> 10) + 128);
  }
}

template <int BPP>
void ChromaEdge(const uint8_t* a, const uint8_t* b, uint8_t* u, uint8_t* v) {
  // The last column counts twice, so the sum again stands for four pixels and the same rounding
  // and shift fit.
  const int r = 2 * (a[0] + b[0]), g = 2 * (a[1] + b[1]), bl = 2 * (a[2] + b[2]);
  *u = static_cast<uint8_t>(((kUR * r + kUG * g + kUB * bl + 512) >> 10) + 128);
  *v = static_cast<uint8_t>(((kVR * r + kVG * g + kVB * bl + 512) >> 10) + 128);
}

template <int BPP>
inline __attribute__((always_inline)) void RowPair(const uint8_t* a, const uint8_t* b, bool second, uint8_t* ya,
                                                   uint8_t* yb, uint8_t* u, uint8_t* v, int w) {
  LumaRow<BPP>(a, ya, w);
  if (second) LumaRow<BPP>(b, yb, w);
  ChromaRow<BPP>(a, b, u, v, w / 2);
  // Width 5 has two whole pairs; column 4 then gives chroma sample 2.
  if (w % 2) ChromaEdge<BPP>(a + (w - 1) * BPP, b + (w - 1) * BPP, u + w / 2, v + w / 2);
}

// The kernel table: the same source for the base target and for AVX2.
using RowPairFn = void (*)(int bpp, const uint8_t* a, const uint8_t* b, bool second, uint8_t* ya, uint8_t* yb,
                           uint8_t* u, uint8_t* v, int w);
void RowPairPlain(int bpp, const uint8_t* a, const uint8_t* b, bool second, uint8_t* ya, uint8_t* yb, uint8_t* u,
                  uint8_t* v, int w) {
  if (bpp == 4) RowPair<4>(a, b, second, ya, yb, u, v, w);
  else RowPair<3>(a, b, second, ya, yb, u, v, w);
}
#ifdef VIST_CPU_X86
// The luma and chroma row loops are always inlined, so they are compiled here with AVX2 and in
// RowPairPlain without it.
__attribute__((target("avx2"))) void RowPairAvx2(int bpp, const uint8_t* a, const uint8_t* b, bool second,
                                                 uint8_t* ya, uint8_t* yb, uint8_t* u, uint8_t* v, int w) {
  if (bpp == 4) RowPair<4>(a, b, second, ya, yb, u, v, w);
  else RowPair<3>(a, b, second, ya, yb, u, v, w);
}
#endif
constexpr cpu::Form<RowPairFn> kRowPairTable[] = {
    {"plain", 0, RowPairPlain},
#ifdef VIST_CPU_X86
    {"avx2", cpu::kAvx2, RowPairAvx2},
#endif
};
constinit const cpu::Family<RowPairFn> kRowPairForms("yuv.row_pair", kRowPairTable);
[[maybe_unused]] const bool kListed = cpu::List(kRowPairForms);

}  // namespace

void RgbToYuv420(const uint8_t* src, int srcStride, int bpp, int width, int height, uint8_t* const planes[3],
                 const int strides[3]) {
  // Rounded up so that an odd height keeps its last row: height 5 makes 3 pairs. Each chroma plane
  // needs that many rows and (width + 1) / 2 columns.
  const int pairs = (height + 1) / 2;
  ParallelRows(pairs, [&](int p0, int p1) {
    for (int p = p0; p < p1; ++p) {
      const int y = 2 * p;
      const bool second = y + 1 < height;
      const uint8_t* a = src + static_cast<size_t>(y) * srcStride;
      // With no second row the first is read again, not memory past the picture, and a false
      // `second` keeps its luma from being computed twice.
      const uint8_t* b = second ? a + srcStride : a;
      uint8_t* ya = planes[0] + static_cast<size_t>(y) * strides[0];
      uint8_t* yb = second ? ya + strides[0] : ya;
      uint8_t* u = planes[1] + static_cast<size_t>(p) * strides[1];
      uint8_t* v = planes[2] + static_cast<size_t>(p) * strides[2];
      kRowPairForms(bpp, a, b, second, ya, yb, u, v, width);
    }
  });
}

}  // namespace vist
