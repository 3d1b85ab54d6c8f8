// The pane pair a session works on, with its scratch pictures and one level
// of undo.
#pragma once

#include "image/image.h"

namespace vist {

struct Panes {
  Image left, right;            // pane 1 and pane 2
  Image load;                   // a 3D picture or video frame before it is split
  Image undoLeft, undoRight;    // one level of undo
  Image cleanLeft, cleanRight;  // the unfiltered frame pair while videos are open

  // Pane index 1 is the left image, 2 the right; any other index logs
  // "No image with this index exists. UpdateMainImage." and yields the left.
  Image& Pane(int index);

  // Copies of the pair for one level of undo, and their return.
  void SaveUndoCopies();
  bool RestoreUndoCopies();
};

}  // namespace vist
