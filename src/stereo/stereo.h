// The roads between a stereo pair and a stereo picture. Every caller (GUI,
// CLI, batch, video loops, displays) goes through these functions.
#pragma once

#include "platform/status.h"

namespace vist {

class Image;

// Encodes the pair into the picture of layout `id` (0-27) or into what
// display type `id` (28-37) needs (its image format, eyes swapped when the
// display says so). `outRight` receives the second picture of "2D Left",
// "2D Right" and "iZ3D". `fast` picks nearest-neighbour resampling (and line
// dropping for "Interlaced"); a box size (display use) matters for
// "Interlaced" and "DLP 3D" only. `aspect` becomes width / height of `out`.
// Views and outputs may be the same Image objects.
Status Encode3DImage(float& aspect, const Image& left, Image& out, Image* outRight, const Image& right, int id,
                     bool fast, int boxWidth = 0, int boxHeight = 0, bool swap = false);

// Splits a stereo picture of layout `id` (0-27) into its two views. On
// failure left and right are untouched.
Status Decode3DImage(const Image& source, Image& left, Image& right, int id, bool fast);

// Decode3DImage then Encode3DImage in one step, for a conversion that keeps
// no views. A source whose layout holds both views whole ("Parallel", "Cross
// Eyed") is not split: the encoder reads the views in place, as windows on
// the source's rows. `out` may be the source. On failure `out` and `outRight`
// are untouched.
Status Convert3DImage(float& aspect, const Image& source, int from, Image& out, Image* outRight, int to, bool fast,
                      bool swap = false);

// Guesses the layout of a picture: 17 (Vuzix code found), 0, 2, 3 or 5.
int Detect3DFormat(const Image& source);

// The interlace measure: mean absolute deviation of the vertical line
// difference, averaged over the three colour channels.
double InterlaceMeasure(const Image& picture);

// True when layout `id` has both an encoder and a decoder in this build.
bool HasStereoCodec(int id);

}  // namespace vist
