// Depth-image rendering: a new viewpoint of a picture from its depth map
// (white near, black far), holes filled from the background, seams smoothed;
// and the multi-view tile images built from such views.
#pragma once

#include <cstdint>
#include <vector>

#include "image/image.h"
#include "platform/cpu_kernels.h"

namespace vist {

enum Make3DMode { kStereoPairMode = 1, kEightTileMode = 2, kNineTileMode = 3 };

struct Make3DSettings {
  float magnitude = 0.2f;     // the largest shift is magnitude x 0.2 x width
  uint8_t centre = 1;         // mid depth stays in place
  int mode = kStereoPairMode;
  uint8_t nineTileOrder = 0;  // 1: view i goes to tile 8 - i
  uint8_t backgroundLevel = 255;
  // Looked at between the steps of a render and between tiles; once set no
  // output is given (Make3D_Wrapper answers false).
  CancelToken cancel;
};

// The nine-tile order byte of the prompt "Reverse order (1 = yes; 0 = no)":
// order 1 (view i to tile 8 - i) is the one a "no" gives.
constexpr uint8_t NineTileOrderFor(bool reverseOrder) { return reverseOrder ? 0 : 1; }

// Working buffers of one render (W x H, row stride S, B bytes per pixel).
struct RenderBuffers {
  int w = 0, h = 0, stride = 0, bpp = 0;
  std::vector<float> colour, weight;  // (H + 1) x S each
  std::vector<uint8_t> filled;        // one byte per pixel
  Image depthAt;                      // depth at target, an image like the output
  std::vector<int16_t> sampleDepth;   // W x H: depth at target where filled, else 256
};

// One hole pixel's right walk: where its background lies and how deep it is.
struct HoleWalk {
  int l;   // stop column of the right walk
  int ch;  // depth at the stop (255 when no filled pixel was seen)
};

// Hole pixels of row y that share their walk, filled together.
inline constexpr int kHoleGroupLanes = 8;
struct HoleGroup {
  int y = 0;
  HoleWalk hw{0, 255};
  int count = 0;
  int x[kHoleGroupLanes] = {};
};
// Computes each hole's two weighted sums (colour bytes, then weight bytes)
// into sums[k]; every form gives the same bits.
using HoleGroupFn = void (*)(const RenderBuffers& buf, const HoleGroup& group, float (*sums)[8]);
extern const cpu::Family<HoleGroupFn> kHoleGroupForms;

// Renders one new view of image into output.
void Make3D(const Image& image, Image& output, const Image& depth, const Make3DSettings& settings, bool fast,
            bool quiet);
// Mode 1: one view; modes 2 and 3: an eight- or nine-tile image, the right
// half of the views from the second image and depth when given.
bool Make3D_Wrapper(const Image& image, Image& output, const Image& depth, Make3DSettings& settings, bool fast,
                    bool quiet, const Image* secondImage = nullptr, const Image* secondDepth = nullptr);

// The render's steps, exposed for their tests.
void WarpToBuffers(const Image& image, const Image& depth, const Make3DSettings& settings, RenderBuffers& buf);
// Fills the holes' accumulators from the filled pixels around them. The
// plain form walks every hole pixel on its own; the fast one (default) runs
// rows in parallel, reuses the walks of a run of hole pixels and fills the
// run's holes in groups (kHoleGroupForms).
void FillBlanks(RenderBuffers& buf, uint8_t level, bool useReference = false);
void SmoothEdges(Image& output, const Image& depthAt);

// Catalogue entry of IDs 7, 21, 22 (and 15, 20, 32, 46 with mode 1): left is
// the picture, right the depth map and then the result.
void Make3DEntry(Image& left, Image& right, float p0, float p1, float p2, int mode, bool quiet, bool fast,
                 CancelToken cancel = {});
// IDs 40 and 41: the tile image interpolated from a stereo pair replaces right.
void InterpolateTiles(Image& left, Image& right, int tileWidth, int tileHeight, bool nine, bool quiet, bool fast,
                      CancelToken cancel = {});

// The placement of view i of n (8 or 9) in a tile image of tiles w x h.
void PlaceTile(const Image& view, Image& output, int i, int n, bool nineTileOrder);

}  // namespace vist
