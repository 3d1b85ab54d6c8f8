#include "image/panes.h"

#include "platform/log.h"

namespace vist {

MainState& Main() {
  static MainState state;
  return state;
}

Image& UpdateMainImage(int index) {
  if (index == 2) return Main().right;
  if (index != 1) Log("No image with this index exists. UpdateMainImage.");
  return Main().left;
}

void SaveUndoCopies() {
  MainState& m = Main();
  Image::CopyFromImage(&m.left, m.undoLeft);
  Image::CopyFromImage(&m.right, m.undoRight);
}

bool RestoreUndoCopies() {
  MainState& m = Main();
  if (m.undoLeft.IsEmpty() || m.undoRight.IsEmpty()) return false;
  Image::CopyFromImage(&m.undoLeft, m.left);
  Image::CopyFromImage(&m.undoRight, m.right);
  return true;
}

}  // namespace vist
