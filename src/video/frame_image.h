// A decoded video picture as an Image.
#pragma once

#include "video/frames.h"

namespace vist {

class Image;

// Takes the decoder's picture (24/32-bit RGB rows on any stride, or 16-bit
// YUY2) into `target`, swapping, flipping and stretching for pixel aspect as
// the frame says. An RGB frame the size of a picture `target` alone holds is
// copied into it without a new allocation.
bool CreateFromFrameGrab(const VideoFrame* frame, Image& target);

}  // namespace vist
