// The per-pixel building blocks the tone filters, the edge finder and the
// depth code share. All work on channels 0..2 of 8-bit images (a fourth
// channel is left alone) and store results clamped to 0..255, truncated.
#pragma once

#include <array>
#include <cstdint>

#include "platform/cpu_kernels.h"

namespace vist {

class Image;

// --- image in place -------------------------------------------------------------------
// A byte value to byte value map over channels 0..2. AddLevel, Gain and
// ApplyGamma each apply one; chained maps do a sequence of them in one pass.
using ByteMap = std::array<uint8_t, 256>;
ByteMap LevelMap(int k);
ByteMap GainMap(float k);
ByteMap GammaMap(float gamma);
// then[first[v]]: first, then then.
ByteMap Chain(const ByteMap& first, const ByteMap& then);
void ApplyMap(Image& img, const ByteMap& map);
// One row of ApplyMap: width pixels of bpp (3 or 4) bytes, the fourth left
// alone. The kernel family, for the harness.
using MapRowFn = void (*)(uint8_t* p, int width, int bpp, const uint8_t* table);
extern const cpu::Family<MapRowFn> kMapRowForms;

void AddLevel(Image& img, int k);
// v := (int)(v x k); a product that is not finite counts as below 0.
void Gain(Image& img, float k);
void ApplyGamma(Image& img, float gamma);
void Invert(Image& img);
void LumaGrey(Image& img);
void MeanGrey(Image& img);
void Threshold(Image& img, int t);
// v := (int)((v - (int)m) x s) + o + (int)m per channel.
void ChannelTransform(Image& img, const std::array<float, 3>& scale, const std::array<int, 3>& offset,
                      const std::array<float, 3>& centre);
// a := |a - b| per channel over the common area.
void AbsoluteDifference(Image& a, const Image& b);
// Interior pixels take the per-channel largest value of their 3 x 3 neighbourhood.
void Dilate(Image& img);

// --- measures ---------------------------------------------------------------------------
int MinimumLevel(const Image& img);
int MaximumLevel(const Image& img);
float MeanLevel(const Image& img);
// Sums of channels 0..2 over the picture (zeros for an empty one).
std::array<double, 3> ChannelTotals(const Image& img);

struct ChannelStats {
  std::array<float, 3> mean{};
  std::array<int, 3> deviation{};  // mean |(int)mean - value|, integer division
};
ChannelStats ChannelStatistics(const Image& img);

}  // namespace vist
