// RGB pictures to planar YUV 4:2:0 for the MPEG-4 writer. swscale has no
// fast path from RGB24 (only from BGR24) and its general path costs more than
// the encoder's own motion search at our frame sizes.
#pragma once

#include <cstdint>

namespace vist {

// BT.601 limited range ("TV" levels, as swscale and the MPEG-4 decoders
// assume); each chroma sample from the average of its 2 x 2 pixels (the
// last column and row of an odd size repeat). bpp 3 (RGB) or 4 (RGBA, the
// fourth byte ignored). Rows run on all cores.
void RgbToYuv420(const uint8_t* src, int srcStride, int bpp, int width, int height, uint8_t* const planes[3],
                 const int strides[3]);

}  // namespace vist
