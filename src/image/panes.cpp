/*
 * Looks up a pane by index and copies the pair to and from the undo images; a restore changes
 * neither pane unless both undo images are filled.
 */
#include "image/panes.h"

#include "platform/log.h"

namespace vist {

Image& Panes::Pane(int index) {
  if (index == 2) return right;
  if (index != 1) Log("No image with this index exists. UpdateMainImage.");
  return left;
}

void Panes::SaveUndoCopies() {
  Image::CopyFromImage(&left, undoLeft);
  Image::CopyFromImage(&right, undoRight);
}

bool Panes::RestoreUndoCopies() {
  if (undoLeft.IsEmpty() || undoRight.IsEmpty()) return false;
  Image::CopyFromImage(&undoLeft, left);
  Image::CopyFromImage(&undoRight, right);
  return true;
}

}  // namespace vist
