#include "stereo/kernels.h"

// These byte loops are the per-frame cost of video conversion; GCC leaves
// them scalar below -O3, so this file asks for full vectorisation. The
// three-byte pixels vectorise well only with AVX2's shuffles: the row
// functions that video conversion runs per frame have an AVX2 form in their
// kernel table, the same source compiled for that target (the bytes are the
// same).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif
#define VIST_INLINE inline __attribute__((always_inline))

#ifdef VIST_CPU_X86
#include <immintrin.h>
#endif

namespace vist::kernels {

void SelectBytes(const uint8_t* __restrict a, const uint8_t* __restrict b, const uint8_t* __restrict mask,
                 uint8_t* __restrict out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((a[i] & mask[i]) | (b[i] & ~mask[i]));
}

uint32_t GreyMultiplier(int n) {
  // 21846 / 65536 is close enough to 1/3 that floor(s / 3) is exact for s <= 765.
  switch (n) {
    case 1: return 65536;
    case 2: return 32768;
    default: return 21846;
  }
}

namespace {

VIST_INLINE uint8_t Grey(uint32_t r, uint32_t g, uint32_t b, uint32_t mul) {
  uint32_t v = ((r + g + b) * mul) >> 16;
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}

template <int LB, int RB, bool GL, bool GR>
VIST_INLINE void AnaglyphRowT(const uint8_t* __restrict l, const uint8_t* __restrict r, uint8_t* __restrict out, int width,
                  uint8_t m0, uint8_t m1, uint8_t m2, uint32_t mulL, uint32_t mulR) {
  for (int x = 0; x < width; ++x) {
    const uint8_t* lp = l + x * LB;
    const uint8_t* rp = r + x * RB;
    uint8_t* o = out + x * LB;
    uint8_t l0 = lp[0], l1 = lp[1], l2 = lp[2];
    uint8_t r0 = rp[0], r1 = rp[1], r2 = rp[2];
    if (GL) l0 = l1 = l2 = Grey(l0, l1, l2, mulL);
    if (GR) r0 = r1 = r2 = Grey(r0, r1, r2, mulR);
    o[0] = static_cast<uint8_t>((l0 & m0) | (r0 & ~m0));
    o[1] = static_cast<uint8_t>((l1 & m1) | (r1 & ~m1));
    o[2] = static_cast<uint8_t>((l2 & m2) | (r2 & ~m2));
    if (LB == 4) o[3] = lp[3];
  }
}

template <int LB, int RB>
VIST_INLINE void AnaglyphRowGrey(const uint8_t* l, const uint8_t* r, uint8_t* out, int width, const uint8_t* m, uint32_t mulL,
                     uint32_t mulR) {
  if (mulL && mulR) AnaglyphRowT<LB, RB, true, true>(l, r, out, width, m[0], m[1], m[2], mulL, mulR);
  else if (mulL) AnaglyphRowT<LB, RB, true, false>(l, r, out, width, m[0], m[1], m[2], mulL, mulR);
  else if (mulR) AnaglyphRowT<LB, RB, false, true>(l, r, out, width, m[0], m[1], m[2], mulL, mulR);
  else AnaglyphRowT<LB, RB, false, false>(l, r, out, width, m[0], m[1], m[2], mulL, mulR);
}

VIST_INLINE void AnaglyphRowAny(const uint8_t* l, int lb, const uint8_t* r, int rb, uint8_t* out, int width,
                                const uint8_t fromLeft[3], uint32_t mulL, uint32_t mulR) {
  if (lb == 3 && rb == 3) AnaglyphRowGrey<3, 3>(l, r, out, width, fromLeft, mulL, mulR);
  else if (lb == 3) AnaglyphRowGrey<3, 4>(l, r, out, width, fromLeft, mulL, mulR);
  else if (rb == 3) AnaglyphRowGrey<4, 3>(l, r, out, width, fromLeft, mulL, mulR);
  else AnaglyphRowGrey<4, 4>(l, r, out, width, fromLeft, mulL, mulR);
}

void AnaglyphRowPlain(const uint8_t* l, int lb, const uint8_t* r, int rb, uint8_t* out, int width,
                      const uint8_t fromLeft[3], uint32_t mulL, uint32_t mulR) {
  AnaglyphRowAny(l, lb, r, rb, out, width, fromLeft, mulL, mulR);
}

#ifdef VIST_CPU_X86
__attribute__((target("avx2"))) void AnaglyphRowAvx2(const uint8_t* l, int lb, const uint8_t* r, int rb,
                                                     uint8_t* out, int width, const uint8_t fromLeft[3],
                                                     uint32_t mulL, uint32_t mulR) {
  AnaglyphRowAny(l, lb, r, rb, out, width, fromLeft, mulL, mulR);
}

// Three-byte pixels on both sides, worked as a row of bytes rather than of
// pixels: 16 bytes at a time in 16-bit lanes, each lane knowing its channel
// from its place in a period of 48 bytes. A lane's pixel sum comes from the
// bytes two before to two after it (the three of its pixel), loaded at those
// offsets; its channel picks which three. Grey is (sum x mul) >> 16 (the high
// half of the 16-bit product; mul = 65536 is the sum itself), clamped.
struct Rgb3Phase {
  __m256i channel0, channel2, fromLeft;  // 16-bit lane masks
};

__attribute__((target("avx2"), always_inline)) inline __m256i Wide(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Which channels a side gives the output, as the sums its grey lanes need.
struct Needs {
  bool first, mid, last;  // channel 0, 1, 2
};

__attribute__((target("avx2"), always_inline)) inline __m256i GreyLanes(const uint8_t* p, const Rgb3Phase& ph,
                                                                        uint32_t mul, Needs need) {
  // Only the sums of the channels this side gives are made; the lanes of the
  // others come from the other side.
  const __m256i z = Wide(p);
  __m256i sum;
  if (need.mid) {
    const __m256i m1 = Wide(p - 1), p1 = Wide(p + 1);
    const __m256i mid = _mm256_add_epi16(_mm256_add_epi16(m1, z), p1);  // channel 1: bytes -1 .. +1
    sum = mid;
    if (need.first) sum = _mm256_blendv_epi8(sum, _mm256_add_epi16(_mm256_sub_epi16(mid, m1), Wide(p + 2)), ph.channel0);
    if (need.last) sum = _mm256_blendv_epi8(sum, _mm256_add_epi16(_mm256_sub_epi16(mid, p1), Wide(p - 2)), ph.channel2);
  } else {
    const __m256i first = _mm256_add_epi16(_mm256_add_epi16(z, Wide(p + 1)), Wide(p + 2));  // channel 0: 0 .. +2
    const __m256i last = _mm256_add_epi16(_mm256_add_epi16(z, Wide(p - 1)), Wide(p - 2));   // channel 2: -2 .. 0
    sum = need.first && need.last ? _mm256_blendv_epi8(first, last, ph.channel2) : need.first ? first : last;
  }
  if (mul != 65536) sum = _mm256_mulhi_epu16(sum, _mm256_set1_epi16(static_cast<int16_t>(mul)));
  return _mm256_min_epu16(sum, _mm256_set1_epi16(255));
}

template <bool GL, bool GR>
__attribute__((target("avx2"), always_inline)) inline __m256i Rgb3Lanes(const uint8_t* l, const uint8_t* r,
                                                                        const Rgb3Phase& ph, uint32_t mulL,
                                                                        uint32_t mulR, Needs needL, Needs needR) {
  const __m256i lv = GL ? GreyLanes(l, ph, mulL, needL) : Wide(l);
  const __m256i rv = GR ? GreyLanes(r, ph, mulR, needR) : Wide(r);
  return _mm256_blendv_epi8(rv, lv, ph.fromLeft);
}

template <bool GL, bool GR>
__attribute__((target("avx2"))) void AnaglyphRgb3Avx2(const uint8_t* l, const uint8_t* r, uint8_t* out, int width,
                                                      const uint8_t* m, uint32_t mulL, uint32_t mulR) {
  const Needs needL{m[0] != 0, m[1] != 0, m[2] != 0}, needR{m[0] == 0, m[1] == 0, m[2] == 0};
  // A side that gives nothing: its lanes are never picked, so it is not made grey.
  if constexpr (GL)
    if (!needL.first && !needL.mid && !needL.last) return AnaglyphRgb3Avx2<false, GR>(l, r, out, width, m, 0, mulR);
  if constexpr (GR)
    if (!needR.first && !needR.mid && !needR.last) return AnaglyphRgb3Avx2<GL, false>(l, r, out, width, m, mulL, 0);
  const size_t n = static_cast<size_t>(width) * 3;
  // Chunk k of a period starts at byte 16 k after a pixel start: its lane t
  // holds channel (16 k + t) % 3.
  Rgb3Phase ph[3];
  for (int k = 0; k < 3; ++k) {
    alignas(32) int16_t c0[16], c2[16], fl[16];
    for (int t = 0; t < 16; ++t) {
      const int c = (16 * k + t) % 3;
      c0[t] = c == 0 ? -1 : 0;
      c2[t] = c == 2 ? -1 : 0;
      fl[t] = m[c] ? -1 : 0;
    }
    ph[k] = {_mm256_load_si256(reinterpret_cast<const __m256i*>(c0)),
             _mm256_load_si256(reinterpret_cast<const __m256i*>(c2)),
             _mm256_load_si256(reinterpret_cast<const __m256i*>(fl))};
  }
  // The lanes read two bytes either side: from the second pixel on, up to two
  // bytes before the end; the first pixel and the rest go pixel by pixel.
  size_t i = 3;
  for (; i + 96 + 2 <= n; i += 96)
    for (int pair = 0; pair < 3; ++pair) {
      const size_t a = i + 32 * pair;
      const __m256i lo = Rgb3Lanes<GL, GR>(l + a, r + a, ph[(2 * pair) % 3], mulL, mulR, needL, needR);
      const __m256i hi = Rgb3Lanes<GL, GR>(l + a + 16, r + a + 16, ph[(2 * pair + 1) % 3], mulL, mulR, needL, needR);
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + a), packed);
    }
  AnaglyphRowT<3, 3, GL, GR>(l, r, out, 1, m[0], m[1], m[2], mulL, mulR);
  const int done = static_cast<int>(i / 3);
  AnaglyphRowT<3, 3, GL, GR>(l + i, r + i, out + i, width - done, m[0], m[1], m[2], mulL, mulR);
}

// Four-byte pixels on both sides, eight at a time in 32-bit lanes: the grey
// of a pixel is the sum of its first three bytes (multiply-adds against
// 1, 1, 1, 0), scaled, clamped and copied into its three colour bytes; the
// left alpha stays.
__attribute__((target("avx2"), always_inline)) inline __m256i GreyRgba(__m256i v, uint32_t mul) {
  const __m256i pairs = _mm256_maddubs_epi16(v, _mm256_set1_epi32(0x00010101));
  const __m256i sum = _mm256_madd_epi16(pairs, _mm256_set1_epi16(1));
  const __m256i grey = _mm256_min_epu32(_mm256_srli_epi32(_mm256_mullo_epi32(sum, _mm256_set1_epi32(static_cast<int>(mul))), 16),
                                        _mm256_set1_epi32(255));
  return _mm256_mullo_epi32(grey, _mm256_set1_epi32(0x010101));
}

template <bool GL, bool GR>
__attribute__((target("avx2"))) void AnaglyphRgba4Avx2(const uint8_t* l, const uint8_t* r, uint8_t* out, int width,
                                                       const uint8_t* m, uint32_t mulL, uint32_t mulR) {
  const __m256i fromLeft = _mm256_set1_epi32(static_cast<int>(m[0] | (m[1] << 8) | (m[2] << 16)));
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i lv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l + 4 * x));
    const __m256i rv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + 4 * x));
    const __m256i lc = GL ? GreyRgba(lv, mulL) : lv, rc = GR ? GreyRgba(rv, mulR) : rv;
    const __m256i colour = _mm256_or_si256(_mm256_and_si256(lc, fromLeft), _mm256_andnot_si256(fromLeft, rc));
    const __m256i o = _mm256_or_si256(_mm256_andnot_si256(alpha, colour), _mm256_and_si256(alpha, lv));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), o);
  }
  AnaglyphRowT<4, 4, GL, GR>(l + 4 * x, r + 4 * x, out + 4 * x, width - x, m[0], m[1], m[2], mulL, mulR);
}

__attribute__((target("avx2"))) void AnaglyphRowRgbAvx2(const uint8_t* l, int lb, const uint8_t* r, int rb,
                                                        uint8_t* out, int width, const uint8_t fromLeft[3],
                                                        uint32_t mulL, uint32_t mulR) {
  if (lb != rb || width < 2 || mulL > 65536 || mulR > 65536) {
    AnaglyphRowAny(l, lb, r, rb, out, width, fromLeft, mulL, mulR);
    return;
  }
  if (lb == 4) {
    if (mulL && mulR) AnaglyphRgba4Avx2<true, true>(l, r, out, width, fromLeft, mulL, mulR);
    else if (mulL) AnaglyphRgba4Avx2<true, false>(l, r, out, width, fromLeft, mulL, mulR);
    else if (mulR) AnaglyphRgba4Avx2<false, true>(l, r, out, width, fromLeft, mulL, mulR);
    else AnaglyphRgba4Avx2<false, false>(l, r, out, width, fromLeft, mulL, mulR);
    return;
  }
  if (mulL && mulR) AnaglyphRgb3Avx2<true, true>(l, r, out, width, fromLeft, mulL, mulR);
  else if (mulL) AnaglyphRgb3Avx2<true, false>(l, r, out, width, fromLeft, mulL, mulR);
  else if (mulR) AnaglyphRgb3Avx2<false, true>(l, r, out, width, fromLeft, mulL, mulR);
  else AnaglyphRgb3Avx2<false, false>(l, r, out, width, fromLeft, mulL, mulR);
}
#endif

constexpr cpu::Form<AnaglyphRowFn> kAnaglyphRowTable[] = {
    {"plain", 0, AnaglyphRowPlain},
#ifdef VIST_CPU_X86
    {"avx2", cpu::kAvx2, AnaglyphRowAvx2},
    {"avx2-rgb", cpu::kAvx2, AnaglyphRowRgbAvx2},
#endif
};

}  // namespace

constinit const cpu::Family<AnaglyphRowFn> kAnaglyphRowForms("stereo.anaglyph_row", kAnaglyphRowTable);

void AnaglyphRow(const uint8_t* l, int lb, const uint8_t* r, int rb, uint8_t* out, int width,
                 const uint8_t fromLeft[3], uint32_t mulL, uint32_t mulR) {
  kAnaglyphRowForms(l, lb, r, rb, out, width, fromLeft, mulL, mulR);
}

void GreyRow(uint8_t* p, int bpp, int width, uint32_t mul) {
  for (int x = 0; x < width; ++x, p += bpp) p[0] = p[1] = p[2] = Grey(p[0], p[1], p[2], mul);
}

namespace {

template <int BPP>
VIST_INLINE void ChannelSumsRowT(const uint8_t* __restrict p, int width, uint64_t sums[3]) {
  // 32-bit totals are exact for rows up to 16 million pixels.
  uint32_t r = 0, g = 0, b = 0;
  for (int x = 0; x < width; ++x) {
    r += p[x * BPP];
    g += p[x * BPP + 1];
    b += p[x * BPP + 2];
  }
  sums[0] += r;
  sums[1] += g;
  sums[2] += b;
}

void ChannelSumsRowPlain(const uint8_t* p, int bpp, int width, uint64_t sums[3]) {
  if (bpp == 4) ChannelSumsRowT<4>(p, width, sums);
  else ChannelSumsRowT<3>(p, width, sums);
}

#ifdef VIST_CPU_X86
__attribute__((target("avx2"))) void ChannelSumsRowAvx2(const uint8_t* p, int bpp, int width, uint64_t sums[3]) {
  if (bpp == 4) ChannelSumsRowT<4>(p, width, sums);
  else ChannelSumsRowT<3>(p, width, sums);
}

// Three-byte pixels as a row of bytes: per period of 48 bytes, three chunks
// of 16 added into 16-bit lanes (lane t of chunk k holds channel
// (16 k + t) % 3), emptied into the totals before they could overflow.
__attribute__((target("avx2"))) void ChannelSumsRowRgbAvx2(const uint8_t* p, int bpp, int width, uint64_t sums[3]) {
  if (bpp != 3) {
    ChannelSumsRowAvx2(p, bpp, width, sums);
    return;
  }
  const size_t n = static_cast<size_t>(width) * 3;
  uint64_t total[3] = {0, 0, 0};
  const auto empty = [&](const __m256i acc[3]) {
    for (int k = 0; k < 3; ++k) {
      alignas(32) uint16_t lanes[16];
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc[k]);
      for (int t = 0; t < 16; ++t) total[(16 * k + t) % 3] += lanes[t];
    }
  };
  size_t i = 0;
  while (i + 48 <= n) {
    __m256i acc[3] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    // At most 257 bytes of 255 fit a 16-bit lane.
    for (int period = 0; period < 256 && i + 48 <= n; ++period, i += 48)
      for (int k = 0; k < 3; ++k)
        acc[k] = _mm256_add_epi16(acc[k], _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k))));
    empty(acc);
  }
  for (; i < n; i += 3)
    for (int c = 0; c < 3; ++c) total[c] += p[i + c];
  for (int c = 0; c < 3; ++c) sums[c] += total[c];
}
#endif

constexpr cpu::Form<ChannelSumsRowFn> kChannelSumsRowTable[] = {
    {"plain", 0, ChannelSumsRowPlain},
#ifdef VIST_CPU_X86
    {"avx2", cpu::kAvx2, ChannelSumsRowAvx2},
    {"avx2-rgb", cpu::kAvx2, ChannelSumsRowRgbAvx2},
#endif
};

}  // namespace

constinit const cpu::Family<ChannelSumsRowFn> kChannelSumsRowForms("stereo.channel_sums_row", kChannelSumsRowTable);

namespace {
[[maybe_unused]] const bool kListed = cpu::List(kAnaglyphRowForms) && cpu::List(kChannelSumsRowForms);
}  // namespace

void ChannelSumsRow(const uint8_t* p, int bpp, int width, uint64_t sums[3]) {
  kChannelSumsRowForms(p, bpp, width, sums);
}

}  // namespace vist::kernels
