// Tone and colour filters and the per-pixel building blocks they share with
// the depth code. All work on channels 0..2 of 8-bit images (a fourth channel
// is left alone) and store results clamped to 0..255, truncated.
#pragma once

#include <array>
#include <cstdint>

namespace vist {

class Image;
struct FilterParams;

// --- building blocks (image in place) -----------------------------------------------
void AddLevel(Image& img, int k);
// v := (int)(v x k); a product that is not finite counts as below 0.
void Gain(Image& img, float k);
void ApplyGamma(Image& img, float gamma);
int MinimumLevel(const Image& img);
int MaximumLevel(const Image& img);
float MeanLevel(const Image& img);
void Invert(Image& img);
void LumaGrey(Image& img);
void MeanGrey(Image& img);
void Threshold(Image& img, int t);

struct ChannelStats {
  std::array<float, 3> mean{};
  std::array<int, 3> deviation{};  // mean |(int)mean - value|, integer division
};
ChannelStats ChannelStatistics(const Image& img);

// v := (int)((v - (int)m) x s) + o + (int)m per channel.
void ChannelTransform(Image& img, const std::array<float, 3>& scale, const std::array<int, 3>& offset,
                      const std::array<float, 3>& centre);
// a := |a - b| per channel over the common area.
void AbsoluteDifference(Image& a, const Image& b);
// Interior pixels take the per-channel largest value of their 3 x 3 neighbourhood.
void Dilate(Image& img);

// 3 x 3 convolution, kernel row-major. Neighbours across the left and right
// edges come from the end of the previous row / start of the next one; rows
// above the first and below the last are skipped.
void Convolve(Image& img, const std::array<float, 9>& kernel, bool absolute, bool normalise);
// The same, one pixel at a time with every neighbour checked (reference).
void ConvolveReference(Image& img, const std::array<float, 9>& kernel, bool absolute, bool normalise);

struct Hsl {
  float h = 0, s = 0, l = 0;  // hue in sixths 0..6
};
Hsl HslOf(uint8_t r, uint8_t g, uint8_t b);
void RgbFromHsl(const Hsl& hsl, uint8_t rgb[3]);

// --- catalogue functions --------------------------------------------------------------
// Contrast stretch. On video frames (fast) the gain follows the frames' own
// gains slowly; `runningGain` carries it from frame to frame (a run starts
// at 1).
void AutoScale(Image& img, bool fast, float& runningGain);
// The less contrasted image takes the means and spread of the other; with
// fast the right always follows the left.
void MatchImages(Image& left, Image& right, bool fast);
// Levels: minimum, maximum (0..255) and gamma.
void GammaLevels(Image& img, int minimum, int maximum, float gamma);
void GetSaturation(Image& img);
void FindEdges(Image& img);
// The same decision per pixel into mask (width x height bytes, row after
// row): 1 where FindEdges makes the pixel white, else 0.
void FindEdgesMask(const Image& img, uint8_t* mask);
// The same as separate steps on whole pictures (reference).
void FindEdgesReference(Image& img);
// Where the right pixel is brighter, the left takes it.
void FindBrightest(Image& left, const Image& right);
void DeGhost(Image& left, Image& right);
void Smooth(Image& img);
// Channels whose flag is off become 0: P0/P2/P4 red/green/blue of the left
// image, P1/P3/P5 of the right.
void ColourFilter(Image& left, Image& right, const FilterParams& flags);
void ConvertToTridelta(Image& left, Image& right);

}  // namespace vist

namespace vist {

// The channel dialog's presets: for each image which of R, G, B it holds (a
// channel's sum above a tenth of the largest channel sum), and whether it is
// grey (the sum of 2G - R - B over the image is exactly 0). A grey left image
// takes the opposite of the right's channels; then a grey right image takes
// the opposite of the left's. Flags in parameter order: P0 red left, P1 red
// right, P2 green left, P3 green right, P4 blue left, P5 blue right.
std::array<bool, 3> ChannelsHeld(const Image& img);
bool IsGreyImage(const Image& img);
void PresetChannelFlags(const Image& left, const Image& right, FilterParams& flags);

}  // namespace vist
