// Automatic alignment of a stereo pair: the vertical offset and the rotation
// that make the two views match best, and the removal of black letterbox bars.
//
// Both searches score candidates with the mean absolute difference of the
// two views and search coarse-to-fine: pictures higher than 480 rows are
// searched at 480 rows first, then at full size around the coarse answer.
// On video frames (fast) the search runs only on keyframes; in between the
// last answer is reused.
#pragma once

#include "image/image.h"

namespace vist {

// What a video run remembers between frames; one set per alignment kind.
struct AlignVideoState {
  Image previousLeft, previousRight;  // copies taken before the frame was aligned
  int offset = 0;                     // last vertical offset found
  float angle = 0.0f;                 // last rotation found, degrees
};

// Mean absolute byte difference over the common top-left area; false when the
// bytes per pixel differ ("Images need to have same BPP.") or nothing overlaps.
bool MeanAbsDifference(const Image& a, const Image& b, float& mean);

// Tries offsets centre - radius .. centre + radius - 1 and returns the best;
// aligns a and b by it (as "Align Vertically") when it is not 0. Shows the
// progress window "Aligning images" unless quiet.
// Once `cancel` is set the search stops between offsets and applies
// nothing (the answer is then 0); so do the other searches below.
int SearchVerticalOffset(Image& a, Image& b, bool quiet, int radius, int centre, CancelToken cancel = {});

// ID 4. Returns the offset applied (the right view keeps its rows offset..
// when it is positive).
// Without a state the call is a run of its own (one keyframe).
int AutoVerticalAlign(Image& left, Image& right, bool quiet, bool fast);
int AutoVerticalAlign(Image& left, Image& right, bool quiet, bool fast, AlignVideoState& state,
                      CancelToken cancel = {});

// Tries angles centre - range, + step, ... below centre + range, turning a by
// half the candidate and b by minus half; replaces a and b by the best turned
// pair when the best angle is at least one step away from 0.
float SearchRotation(Image& a, Image& b, bool quiet, float centre, float range, float step,
                     CancelToken cancel = {});

// ID 27. Returns the angle found (degrees, positive clockwise); the left view
// ends turned by +angle / 2 and the right by -angle / 2.
// Without a state the call is a run of its own (one keyframe).
float AutoRotate(Image& left, Image& right, bool quiet, bool fast);
float AutoRotate(Image& left, Image& right, bool quiet, bool fast, AlignVideoState& state, CancelToken cancel = {});

// First and last row whose mean R + G + B is above 20; bottom stays at the
// height when fewer than two rows are that bright.
struct Borders {
  int top = 0;
  int bottom = 0;
};
Borders FindBorders(const Image& image);

// ID 14. Cuts each view to the rows between its borders, rounded inwards to
// multiples of 8.
void CropBorders(Image& left, Image& right, bool quiet);

}  // namespace vist
