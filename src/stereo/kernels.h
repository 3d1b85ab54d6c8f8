// Row kernels of the stereo layouts: the hot inner loops, built to vectorise.
// Each has a plain reference in the tests that it must match byte for byte;
// the rows video conversion runs per frame have kernel tables besides.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cpu_kernels.h"

namespace vist::kernels {

// out[i] = mask[i] ? a[i] : b[i] for masks of 0x00 / 0xFF bytes.
void SelectBytes(const uint8_t* a, const uint8_t* b, const uint8_t* mask, uint8_t* out, size_t n);

// Multiplier that divides a channel sum (at most 765) by n = 1, 2 or 3
// exactly with a 16-bit shift.
uint32_t GreyMultiplier(int n);

// One anaglyph row. Output channel c comes from the left pixel when
// fromLeft[c] is 0xFF, else from the right pixel; a view whose multiplier is
// non-zero is made grey first ((R + G + B) / n, clamped to 255). A fourth
// output channel (lb == 4) copies the left alpha. lb, rb: 3 or 4.
void AnaglyphRow(const uint8_t* l, int lb, const uint8_t* r, int rb, uint8_t* out, int width,
                 const uint8_t fromLeft[3], uint32_t greyMulLeft, uint32_t greyMulRight);
using AnaglyphRowFn = void (*)(const uint8_t* l, int lb, const uint8_t* r, int rb, uint8_t* out, int width,
                               const uint8_t fromLeft[3], uint32_t greyMulLeft, uint32_t greyMulRight);
extern const cpu::Family<AnaglyphRowFn> kAnaglyphRowForms;

// Every pixel's three channels become (R + G + B) * mul >> 16, clamped to 255.
void GreyRow(uint8_t* p, int bpp, int width, uint32_t mul);

// Adds the row's channel totals (R, G, B) to sums.
void ChannelSumsRow(const uint8_t* p, int bpp, int width, uint64_t sums[3]);
using ChannelSumsRowFn = void (*)(const uint8_t* p, int bpp, int width, uint64_t sums[3]);
extern const cpu::Family<ChannelSumsRowFn> kChannelSumsRowForms;

}  // namespace vist::kernels
