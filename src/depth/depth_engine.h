// The depth engine: hierarchical block matching of image A against image B,
// and what is made of the correspondence maps (a grey depth map, a warp).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "depth/disparity.h"
#include "image/image.h"

namespace vist {

// What a run makes of its maps.
enum DepthMethod { kMotionBlend = 1, kDepthMapMethod = 2, kWarpMethod = 3, kMapsOnly = 4 };

// One request to the engine. The images are the caller's; the engine writes
// into B (depth map), D (warp) and the error image as the method says.
struct CDMS {
  Image* imageA = nullptr;  // blocks are taken from here
  Image* imageB = nullptr;  // and searched for here
  int method = kDepthMapMethod;
  Image* imageC = nullptr;  // warp source
  Image* imageD = nullptr;  // warp target
  int algorithmType = 0;
  Image* errorImage = nullptr;
  // Written by the worker, read by the GUI thread.
  std::atomic<int> progress{0};
  // Written by the GUI thread: stop after the current pass.
  std::atomic<uint8_t> stop{0};
  // Stops the run between block rows; the maps are then unfinished and
  // nothing is drawn from them.
  CancelToken cancel;
  double averageScore = 0;
  bool reuse = false;
  bool keepUnmatched = true;
};

// Search geometry of one pass, from the algorithm type.
struct SearchPattern {
  int vertical;  // vertical range
  int step;      // candidate spacing, already limited to the block size
};

class Functions {
 public:
  float searchFraction = 0.1f;
  float negligibleLevel = 7.0f;
  std::vector<int32_t> xMap, yMap;
  std::vector<uint8_t> errorMap;
  int mapSize = 0;
  // Runs the plain per-candidate scoring in block order instead of the
  // row-parallel vectorised one; both give the same maps and scores.
  bool useReference = false;
  // Looked at before every block row of a pass.
  CancelToken cancel;

  // The whole run, on the calling thread.
  void CreateDepthMapFromStereoStripWork(CDMS& request);
  void FreeMaps();

  // One pass over all blocks of size f with range s; returns the total score.
  double StripPass(const Image& a, const Image& b, int f, int s, const SearchPattern& pattern);

  // Grey picture of the maps into every byte of target's pixels.
  void GreyFromMaps(Image& target, int s0, bool signedScaling) const;
  // Moves C's pixels along the maps into D.
  void Warp(const Image& c, Image& d, bool keepUnmatched) const;

  // Block counts and sizes of the last run (for progress and the benches).
  std::vector<int> passBlockSizes;

 private:
  struct BlockResult {
    int x, y;
    float score;
  };
  BlockResult BlockSearch(const Image& a, const Image& b, int x0, int y0, int bw, int bh, int mx, int my, int s,
                          const SearchPattern& pattern, bool parallelInside) const;
  BlockResult BlockSearchReference(const Image& a, const Image& b, int x0, int y0, int bw, int bh, int mx, int my,
                                   int s, const SearchPattern& pattern) const;
  void Adapt(int w, int h);
  int width_ = 0, height_ = 0;
  std::vector<double> rowTotals_;
};

// The plain block score: mean absolute byte difference between the bh x bw
// block of A at (x0, y0) and the same-sized block of B at (cx, cy), last
// block row excluded; -1 when no byte pair lies inside both pictures.
float BlockScoreReference(const Image& a, const Image& b, int x0, int y0, int bw, int bh, int cx, int cy);

// Search geometry for an algorithm type at range s and block size f.
SearchPattern PatternFor(int algorithmType, int s, int f);

// Prepares the images and runs the engine: on the calling thread when quiet,
// otherwise on a worker with the progress window. False when stopped.
bool RunDepthEngine(CDMS& request, Functions& engine, bool quiet);

// What a caller may set for "Create Depthmap". The defaults are the fixed
// behaviour, byte for byte.
struct DepthmapSettings {
  // Horizontal search range as a fraction of the width, above 0 and at most
  // 1. The grey scale follows it: a shift of the whole range either way is
  // white or black.
  float searchFraction = 0.1f;
  // Left-right consistency check: the right view is matched against the left
  // as well; pixels whose two matches disagree are marked as occluded and
  // filled from the background side, and the grey map is made from that
  // checked disparity.
  bool lrCheck = false;
};

// What a run gives beyond the grey map, when asked for.
struct DepthmapPrecise {
  DisparityMap disparity;         // of the left view, in pixels, to a fraction of a pixel
  std::vector<uint8_t> occluded;  // 1 where the left-right check failed; empty without the check
};

// "Create Depthmap": the right image becomes the depth map of the left.
bool CreateDepthmap(Image& left, Image& right, bool quiet, bool fast);
// The same with settings; `precise`, when given, receives the disparity in
// pixels (refined per pixel) and the occlusion marks. Once `cancel` is set
// the engine stops between block rows and the answer is false; `right` is
// then no depth map and is for the caller to throw away.
bool CreateDepthmap(Image& left, Image& right, bool quiet, bool fast, const DepthmapSettings& settings,
                    DepthmapPrecise* precise = nullptr, CancelToken cancel = {});

}  // namespace vist
