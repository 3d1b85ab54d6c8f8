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
#endif

constexpr cpu::Form<AnaglyphRowFn> kAnaglyphRowTable[] = {
    {"plain", 0, AnaglyphRowPlain},
#ifdef VIST_CPU_X86
    {"avx2", cpu::kAvx2, AnaglyphRowAvx2},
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
#endif

constexpr cpu::Form<ChannelSumsRowFn> kChannelSumsRowTable[] = {
    {"plain", 0, ChannelSumsRowPlain},
#ifdef VIST_CPU_X86
    {"avx2", cpu::kAvx2, ChannelSumsRowAvx2},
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
