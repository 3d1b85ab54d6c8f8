// The roads between a stereo pair and a stereo picture.
#pragma once

namespace vist {

class Image;

// Splits a stereo picture of layout `id` (0-27) into its two views. On
// failure left and right are untouched.
bool Decode3DImage(const Image& source, Image& left, Image& right, int id, bool fast);

}  // namespace vist
