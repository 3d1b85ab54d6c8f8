// The pane pair and the scratch pictures the main window works on.
#pragma once

#include <string>

#include "image/image.h"

namespace vist {

struct MainState {
  Image left, right;            // pane 1 and pane 2
  Image load;                   // a 3D picture or video frame before it is split
  Image undoLeft, undoRight;    // one level of undo
  Image cleanLeft, cleanRight;  // the unfiltered frame pair while videos are open
  float zoom = 1.0f;
  double leftPosition = 0, rightPosition = 0;
  int sliderOffset = 0;
  std::string outputFolder;
  bool sliderHandlersEnabled = true;
  int activeAdjustment = -1;
};

MainState& Main();

// Pane index 1 is the left image, 2 the right; any other index logs
// "No image with this index exists. UpdateMainImage." and yields the left.
Image& UpdateMainImage(int index);

// Copies of the pair for one level of undo, and their return.
void SaveUndoCopies();
bool RestoreUndoCopies();

}  // namespace vist
