// Disparity maps as files: whole and sub-pixel disparities in pixels, as
// stereo evaluation tools read them.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"

namespace vist {

// Writes a w x h disparity map (row after row, pixels) by the name's
// extension: ".png" a 16-bit grey PNG holding round(disparity x 16), clamped
// to 0..65535 (0 reads as unknown); ".pfm" a grey float map (little-endian,
// bottom row first). Any other extension is refused.
Status SaveDisparity(const std::string& path, int w, int h, const std::vector<float>& disparity);

// True when SaveDisparity knows the extension of `path`.
bool IsDisparityFileName(const std::string& path);

}  // namespace vist
