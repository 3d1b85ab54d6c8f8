// What a run of the filter list remembers from one video frame to the next.
// Every video job owns one, fresh at its start, so a second job never starts
// with the first one's values.
#pragma once

#include "processing/alignment/alignment.h"

namespace vist {

struct FilterRunState {
  float autoScaleGain = 1.0f;  // "Auto Scale" on video frames
  AlignVideoState vertical;    // "Auto Vertical Align" keyframes
  AlignVideoState rotate;      // "Auto Rotate" keyframes
};

}  // namespace vist
