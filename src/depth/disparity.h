// Disparity in pixels beyond the grey depth map: read back from the grey
// scale, refined per pixel to a fraction of a pixel, checked between the two
// views, and turned back into grey.
#pragma once

#include <cstdint>
#include <vector>

#include "image/image.h"

namespace vist {

// A disparity map of one view, row after row. For the left view a pixel at x
// matches the right view at x - d; for the right view at x + d in the left.
struct DisparityMap {
  int width = 0, height = 0;
  std::vector<float> d;
  float& At(int x, int y) { return d[static_cast<size_t>(y) * width + x]; }
  float At(int x, int y) const { return d[static_cast<size_t>(y) * width + x]; }
};

// The disparity a grey depth map stands for, at range s0 (its first byte:
// 127.5 is no shift, 0 and 255 are s0 pixels either way). sign +1 for a map
// of the left view, -1 for one of the right view.
DisparityMap DisparityFromGrey(const Image& grey, int s0, int sign);

// Grey depth map of a disparity map at range s0, the engine's signed scale,
// into every byte of target's pixels (target keeps its size; pixels beyond
// the map become mid grey).
void GreyFromDisparity(const DisparityMap& disparity, int s0, int sign, Image& target);

// Re-matches every pixel of `a` in `b` within `radius` whole pixels of its
// current disparity, by a small window cost, and places the best match to a
// fraction of a pixel by the lines through its cost and its neighbours'.
// sign as for DisparityFromGrey. a and b have the size of the map.
// `cost`, when given, receives each pixel's best window cost (the largest
// int for pixels not matched); `only`, when given, limits the matching to the
// pixels it marks non-zero, the others keep their values.
void RefineDisparity(const Image& a, const Image& b, int sign, int radius, DisparityMap& disparity,
                     std::vector<int>* cost = nullptr, const std::vector<uint8_t>* only = nullptr);

// Left-right check: a left pixel whose match in the right view does not point
// back within `tolerance` pixels is marked (1 in `marked`, else 0). Answers
// the number marked.
long CheckLeftRight(const DisparityMap& left, const DisparityMap& right, float tolerance,
                    std::vector<uint8_t>& marked);

// Fills each marked pixel from the background side: the smaller (farther) of
// the nearest unmarked disparities to its left and right on its row; a row
// with none keeps its values.
void FillFromBackground(DisparityMap& disparity, const std::vector<uint8_t>& marked);

// The disparity maps of the other view that a map implies: every pixel moves
// along its disparity; where several land, `nearest` keeps the largest
// disparity and `farthest` the smallest; places no pixel reaches take the
// background beside them in both. sign as for DisparityFromGrey.
void OtherViewDisparity(const DisparityMap& disparity, int sign, DisparityMap& nearest, DisparityMap& farthest);

// 3 x 3 median of a disparity map (edges by the pixels that exist).
void MedianFilter3(DisparityMap& disparity);

}  // namespace vist
