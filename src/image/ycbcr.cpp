#include "image/ycbcr.h"

#include <algorithm>

#include "platform/cpu_kernels.h"

#ifdef VIST_CPU_X86
#include <immintrin.h>
#endif

namespace vist::ycbcr {

Tables::Tables() {
  for (int i = 0; i < 256; ++i) {
    r[i] = 0.299f * static_cast<float>(i);
    g[i] = 0.587f * static_cast<float>(i);
    b[i] = 0.114f * static_cast<float>(i);
  }
  for (int d = -255; d <= 255; ++d) {
    cr[d + 255] = static_cast<uint8_t>(std::clamp(static_cast<int>(static_cast<float>(d) * 0.713f + 128.0f), 0, 255));
    cb[d + 255] = static_cast<uint8_t>(std::clamp(static_cast<int>(static_cast<float>(d) * 0.565f + 128.0f), 0, 255));
  }
}

const Tables& GetTables() {
  static const Tables t;
  return t;
}

namespace {

using RowPlanesFn = void (*)(const uint8_t* rgb, int bpp, int width, uint8_t* y, uint8_t* cb, uint8_t* cr);

void TailPixels(const uint8_t* rgb, int bpp, int from, int width, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  const Tables& t = GetTables();
  for (int x = from; x < width; ++x) Pixel(t, rgb + static_cast<size_t>(x) * bpp, y[x], cb[x], cr[x]);
}

void RowPlanesPlain(const uint8_t* rgb, int bpp, int width, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  TailPixels(rgb, bpp, 0, width, y, cb, cr);
}

#ifdef VIST_CPU_X86
// Eight pixels a step, the same float operations as the tables in the same
// order (a product each, (G + R) + B, then d x k + 128): IEEE single
// precision gives the same bits in a vector lane as in a scalar register.
// (No FMA here: a fused multiply-add would round differently.)
__attribute__((target("avx2"))) void RowPlanesAvx2(const uint8_t* rgb, int bpp, int width, uint8_t* y, uint8_t* cb,
                                                   uint8_t* cr) {
  const __m256 kR = _mm256_set1_ps(0.299f), kG = _mm256_set1_ps(0.587f), kB = _mm256_set1_ps(0.114f);
  const __m256 kCb = _mm256_set1_ps(0.565f), kCr = _mm256_set1_ps(0.713f), k128 = _mm256_set1_ps(128.0f);
  const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(255), low = _mm256_set1_epi32(0xFF);
  // Bytes 0, 1, 2 of each of four 3-byte pixels of a 128-bit lane, widened to 32 bits.
  const __m256i pickR = _mm256_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1,  //
                                         0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1);
  const __m256i pickG = _mm256_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1,  //
                                         1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1);
  const __m256i pickB = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1,  //
                                         2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  // A step reads 32 bytes (four-byte pixels) or up to byte 28 (three-byte
  // pixels, two 16-byte loads 12 bytes apart): never past the row's end.
  const int steps = bpp == 4 ? width / 8 : (width >= 10 ? (width - 10) / 8 + 1 : 0);
  int x = 0;
  for (int s = 0; s < steps; ++s, x += 8) {
    const uint8_t* p = rgb + static_cast<size_t>(x) * bpp;
    __m256i r, g, b;
    if (bpp == 4) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      r = _mm256_and_si256(v, low);
      g = _mm256_and_si256(_mm256_srli_epi32(v, 8), low);
      b = _mm256_and_si256(_mm256_srli_epi32(v, 16), low);
    } else {
      const __m256i v = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
      r = _mm256_shuffle_epi8(v, pickR);
      g = _mm256_shuffle_epi8(v, pickG);
      b = _mm256_shuffle_epi8(v, pickB);
    }
    const __m256 sum = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(g), kG),
                                                   _mm256_mul_ps(_mm256_cvtepi32_ps(r), kR)),
                                     _mm256_mul_ps(_mm256_cvtepi32_ps(b), kB));
    const __m256i yy = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(sum), zero), top);
    const __m256 db = _mm256_cvtepi32_ps(_mm256_sub_epi32(b, yy)), dr = _mm256_cvtepi32_ps(_mm256_sub_epi32(r, yy));
    const __m256i vb = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(db, kCb), k128));
    const __m256i vr = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(dr, kCr), k128));
    // Clamping to 0..255 is the saturation of the two packs.
    const __m256i ycb = _mm256_packus_epi32(yy, vb), crcr = _mm256_packus_epi32(vr, vr);
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(ycb, crcr), order);
    const __m128i lo = _mm256_castsi256_si128(bytes), hi = _mm256_extracti128_si256(bytes, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(y + x), lo);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + x), _mm_unpackhi_epi64(lo, lo));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + x), hi);
  }
  TailPixels(rgb, bpp, x, width, y, cb, cr);
}
#endif

constexpr cpu::Form<RowPlanesFn> kRowPlanesTable[] = {
    {"plain", 0, RowPlanesPlain},
#ifdef VIST_CPU_X86
    {"avx2", cpu::kAvx2, RowPlanesAvx2},
#endif
};
constinit const cpu::Family<RowPlanesFn> kRowPlanesForms("ycbcr.row_planes", kRowPlanesTable);
[[maybe_unused]] const bool kListed = cpu::List(kRowPlanesForms);

}  // namespace

void RowToPlanes(const uint8_t* rgb, int bpp, int width, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  kRowPlanesForms(rgb, bpp, width, y, cb, cr);
}

}  // namespace vist::ycbcr
