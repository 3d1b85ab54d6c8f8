// The per-pixel building blocks the depth code leans on: edges, means,
// brightness matching, cropping and colour conversions. Kept in their own
// namespace so they never collide with the filter module's public ones.
#pragma once

#include "image/image.h"

namespace vist::depthops {

// 3 x 3 convolution of channels 0..2 into a copy; neighbours whose byte
// offset falls outside the buffer are skipped.
void Convolve(Image& img, const float kernel[9], bool absolute, bool normalise);
// The "Find Edges" picture: 255 where a channel is an edge, else 0.
void FindEdges(Image& img);
// R = G = B = (R + G + B) / 3.
void MeanGrey(Image& img);
// R = G = B = (222 R + 707 G + 71 B) / 1000.
void LumaGrey(Image& img);
// Mean of channels 0..2 over the image.
float MeanValue(const Image& img);
// Largest of channels 0..2 over the image.
int MaxValue(const Image& img);
// Brightness and contrast matching: the picture with less spread takes the
// mean and spread of the other (the right always follows with fast).
void MatchImages(Image& left, Image& right, bool fast);
// Both images cut to their common size, centred.
void CropToSameSize(Image& left, Image& right);
// Removes |a| columns: positive a from the left of the right image and the
// right of the left image; negative the other way round.
void AlignHorizontally(Image& left, Image& right, int a);

struct Hsl {
  float h, s, l;
};
Hsl ToHsl(int r, int g, int b);
void FromHsl(const Hsl& hsl, uint8_t rgb[3]);

}  // namespace vist::depthops
