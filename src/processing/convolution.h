// The 3 x 3 convolution engine: a per-pixel rule (the reference) and a
// row-parallel engine whose interior rows take one of three routes by the
// kernel's weights, each route's lanes a CPU-specific kernel family.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/cancel.h"
#include "platform/cpu_kernels.h"

namespace vist {

class Image;

// 3 x 3 convolution, kernel row-major. Neighbours across the left and right
// edges come from the end of the previous row / start of the next one; rows
// above the first and below the last are skipped. Works in place: once
// `cancel` is set the rows not yet reached are left alone and the picture
// is half done, for the caller to throw away.
void Convolve(Image& img, const std::array<float, 9>& kernel, bool absolute, bool normalise,
              CancelToken cancel = {});
// The same, one pixel at a time with every neighbour checked (reference).
void ConvolveReference(Image& img, const std::array<float, 9>& kernel, bool absolute, bool normalise);

// --- the engine, for passes that convolve row by row (the edge finder) and
// for the kernel harness ---------------------------------------------------------------
namespace convolution {

// The weights as the per-pixel rule uses them.
struct Kernel {
  double w[9];
  double aw[9];
  double totalWeight;  // sum of |w| when every neighbour counts
};
Kernel MakeKernel(const std::array<float, 9>& k);

// The source of a convolution: plain pointers, so the per-pixel rule does not
// ask the pixbuf for its layout at every neighbour.
struct Plane {
  const uint8_t* base;
  size_t stride;
  int w, h, bpp;
  explicit Plane(const Image& img);
  Plane(const uint8_t* b, size_t s, int width, int height, int bytesPerPixel)
      : base(b), stride(s), w(width), h(height), bpp(bytesPerPixel) {}
  const uint8_t* Row(int y) const { return base + static_cast<size_t>(y) * stride; }
};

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
WholeKernel WholeKernelOf(const std::array<float, 9>& k, bool normalise);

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
  float inverse = 1;                                            // 1 / W as a float (1 when not normalised)
  uint32_t stepsWhole = 0, stepsFraction = 0, stepsWeight = 0;  // 2^-g, f 2^-g, M modulo 2^32
};
SplitKernel SplitKernelOf(const std::array<float, 9>& k, double total, bool absolute, bool normalise);

// A kernel with the route its interior rows take.
struct ConvolvePlan {
  Kernel k;
  WholeKernel whole;
  SplitKernel split;
  bool absolute, normalise;
  ConvolvePlan(const std::array<float, 9>& kernel, bool abs, bool norm);
};

// Rows y - 2 .. y + 2 of a source given one by one (null outside the
// picture): all that row y of the convolution reads, wherever each row is
// kept (a convolution in place keeps the originals of the rows it has
// overwritten).
struct NearRows {
  const uint8_t* rows[5];
  int y;
  int w, h, bpp;
  const uint8_t* Row(int ny) const { return rows[ny - y + 2]; }
};

// Row y of the convolution of src into out (W x bpp bytes). Channels 0..2
// (the one channel of a grey plane) are computed; a fourth channel is
// copied from src. out may not be one of src's rows.
void ConvolveRow(const Plane& src, int y, const ConvolvePlan& p, uint8_t* out);
void ConvolveRow(const NearRows& src, int y, const ConvolvePlan& p, uint8_t* out);

// Interior bytes [begin, end) of a row (x = 1 .. W - 2, every channel byte,
// alpha included; the caller puts alpha back) from the rows above (r0), at
// (r1) and below (r2): all nine neighbours count, so the weight is the
// kernel's total. The reference form of both families is the rule's own
// loop; the whole-number route needs p.whole.usable, the split route
// p.split.usable.
using InteriorRowFn = void (*)(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* d, int begin,
                               int end, int bpp, const ConvolvePlan& p);
extern const cpu::Family<InteriorRowFn> kWholeRowForms;
extern const cpu::Family<InteriorRowFn> kSplitRowForms;

}  // namespace convolution

}  // namespace vist
