// The catalogue's tone and colour filters. Like the building blocks they are
// made of, they work on channels 0..2 of 8-bit images (a fourth channel is
// left alone) and store results clamped to 0..255, truncated.
#pragma once

#include "platform/cancel.h"

#include <array>

namespace vist {

class Image;
struct FilterParams;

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
// Where the right pixel is brighter, the left takes it.
void FindBrightest(Image& left, const Image& right);
void DeGhost(Image& left, Image& right);
void Smooth(Image& img, CancelToken cancel = {});
// Channels whose flag is off become 0: P0/P2/P4 red/green/blue of the left
// image, P1/P3/P5 of the right.
void ColourFilter(Image& left, Image& right, const FilterParams& flags);
void ConvertToTridelta(Image& left, Image& right);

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
