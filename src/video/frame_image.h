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

// A handle on the decoder's own pixels, no copy, for the frames that
// CreateFromFrameGrab would copy unchanged (24-bit RGB rows, no swap, flip
// or stretch). The pixels stay the decoder's and change when it delivers
// its next frame: what is made from them must not keep a hold on them.
// False, with `target` empty, for every other frame.
bool WrapFrameGrab(const VideoFrame* frame, Image& target);

// Decode3DImage of the decoder's picture in stereo layout `format`, with
// views that own their pixels (the decoder's buffer may take the next frame
// at once). A plain RGB frame is split where the decoder left it, without a
// copy of the whole frame; other frames, and layouts whose views would keep
// a hold on their source, go through CreateFromFrameGrab into `grabbed`
// (whose buffer is reused while nothing else holds it).
bool SplitFrameGrab(const VideoFrame* frame, int format, Image& left, Image& right, Image& grabbed);

}  // namespace vist
