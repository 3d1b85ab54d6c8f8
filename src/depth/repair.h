// Full colour for both views of a colour anaglyph: each view borrows the
// colours it lacks from the other, moved into its geometry by the depth engine.
#pragma once

#include "image/image.h"

namespace vist {

// flags: P0 red left, P1 red right, P2 green left, P3 green right, P4 blue
// left, P5 blue right (non-zero = that view holds the channel).
void RepairColourAnaglyphs(Image& left, Image& right, const float flags[6], bool quiet, bool fast);

}  // namespace vist
