// Depth maps that follow the picture: colour-guided re-estimation of every
// depth value ("Match Depthmap") and edge hardening ("Sharpen Depthmap").
#pragma once

#include "image/image.h"

namespace vist {

// Read-only inputs and the output of one matching run; every row of the
// output is computed from them alone.
struct MatchShared {
  const Image* guide = nullptr;  // same size and bytes per pixel as depth
  const Image* depth = nullptr;
  const uint8_t* edges = nullptr;  // "Find Edges" of the guide: 1 per edge pixel, row after row
  Image* out = nullptr;
  int radius = 0;
  bool ignoreEdges = false;
};

// Search radius of an option for a guide of the given height; -1 for option
// 0 (no matching). An option outside 0..4 gets the quick radius 10, kept
// within height / 15.
int MatchRadius(int option, int guideHeight);

// The reference walk: one output row, pixel by pixel, as the rule describes
// it. The fast walk (depth/match_walk.h) gives the same bytes.
void MatchDepth(int y, const MatchShared& shared);

// Replaces the depth map by its match to the guide picture, in parallel, with
// the fastest form of the walk the CPU runs (depth/match_walk.h).
void MatchDepthMap(const Image& guide, Image& depth, int option, bool quiet);
// The callers' guard: a failure inside leaves the depth map as it was.
void MatchDepthMapGuarded(const Image& guide, Image& depth, int option, bool quiet);

// "Sharpen Depthmap": near values extended over falling edges, then a
// vertical dilation over five rows.
void SharpenDepthmap(Image& depth);

}  // namespace vist
