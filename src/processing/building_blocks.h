// The per-pixel building blocks the tone filters, the edge finder and the
// depth code share. All work on channels 0..2 of 8-bit images (a fourth
// channel is left alone) and store results clamped to 0..255, truncated.
#pragma once

#include <array>

namespace vist {

class Image;

// --- image in place -------------------------------------------------------------------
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
