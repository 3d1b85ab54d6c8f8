// A session: the pictures, the filter list with its parameters, the video
// slots and the running state that one face of the program works on. The GUI owns one;
// the command-line tool and each test make their own. Core functions take
// the parts they use as parameters, so a signature tells what it touches.
#pragma once

#include "image/panes.h"
#include "processing/filter_list.h"
#include "processing/run_state.h"
#include "video/vidtools.h"
#include "workflows/adjustments.h"

namespace vist {

struct Session {
  Panes panes;
  FilterList filters;
  ParamPool pool;
  FilterRunState running;  // stepping through a video in the panes
  AdjustmentState adjustment;
  VideoSlots video;
};

}  // namespace vist
