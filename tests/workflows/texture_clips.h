// Lossless clips whose frames are views into textured worlds, for the 2D-to-3D
// tests: the camera's place is known in every frame, so pans, stills and cuts
// are exact. Made once with the ffmpeg tool into the build folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "image/image.h"

namespace vist::test {

struct Shot {
  int world = 0;   // which textured world the frame looks at
  int offset = 0;  // the view's left edge in that world
};

// `frames` frames of w x h at 25 fps, frame n showing shots(n). With
// `beepAt` >= 0 the clip has stereo sound, a 440 Hz tone during that frame
// and the next, silence elsewhere.
std::string TextureClip(const std::string& name, int w, int h, int frames, const std::function<Shot(int)>& shots,
                        int beepAt = -1);
// Frame n of such a clip, as the test made it.
Image TextureFrame(int w, int h, const Shot& shot);

// The left and right halves of a side-by-side picture.
Image LeftHalf(const Image& sbs);
Image RightHalf(const Image& sbs);

}  // namespace vist::test
