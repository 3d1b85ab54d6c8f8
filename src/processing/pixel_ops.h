// Small helpers shared by the filter kernels.
#pragma once

#include <cstdint>
#include <cstring>

#include <bit>

#include "image/image.h"
#include "platform/parallel.h"

namespace vist {

// Clamp to 0..255 and truncate; NaN counts as 0.
inline uint8_t ClampTrunc(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<uint8_t>(v);
}

// Fixed-width lanes for the hot kernels (GCC/Clang vector extensions: plain
// SSE2 pairs on the default target, one register in the AVX2 clones). Lane
// arithmetic is the same IEEE arithmetic as scalar code, so a kernel that does
// per lane exactly the operations of its per-pixel rule, in the same order,
// gives the same bytes. (No contraction into fused multiply-adds: the build is
// ISO C++, where GCC keeps -ffp-contract=off.)
namespace lanes {
typedef float F8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));
typedef uint32_t U8 __attribute__((vector_size(32)));
typedef int16_t S16 __attribute__((vector_size(32)));
typedef int16_t S8 __attribute__((vector_size(16)));
typedef uint8_t B16 __attribute__((vector_size(16)));

// Unaligned loads and stores (out-parameters: a function returning a 32-byte
// vector would change its ABI between the default and the AVX2 clones).
template <typename V, typename T>
inline void Load(V& v, const T* p) {
  std::memcpy(&v, p, sizeof v);
}
template <typename V, typename T>
inline void Store(T* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}
// 16 bytes widened to 16-bit lanes, written as the interleave with zero
// bytes that compilers turn into one zero-extending load.
inline void LoadWide(S16& v, const uint8_t* p) {
  typedef uint8_t B32 __attribute__((vector_size(32)));
  B16 b;
  Load(b, p);
  if constexpr (std::endian::native == std::endian::little) {
    const B32 r = __builtin_shufflevector(b, B16{}, 0, 16, 1, 16, 2, 16, 3, 16, 4, 16, 5, 16, 6, 16, 7, 16, 8, 16, 9,
                                          16, 10, 16, 11, 16, 12, 16, 13, 16, 14, 16, 15, 16);
    std::memcpy(&v, &r, sizeof v);
  } else {
    v = __builtin_convertvector(b, S16);
  }
}
}  // namespace lanes

// fn(uint8_t* pixel) for every pixel, rows in parallel.
template <typename Fn>
void ForEachPixel(Image& img, Fn&& fn) {
  if (img.IsEmpty()) return;
  const int w = img.Width(), bpp = img.BytesPerPixel();
  ParallelRows(img.Height(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* p = img.Row(y);
      for (int x = 0; x < w; ++x, p += bpp) fn(p);
    }
  });
}

}  // namespace vist
