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

// The plain form: one output row, pixel by pixel, as the walks describe.
void MatchDepth(int y, const MatchShared& shared);

// How MatchDepthMap computes its rows; every form gives the same bytes.
// kColumns walks sixteen centres of one column at a time on vector lanes
// (AVX-512 machines only), kColumns8 eight (any machine); kFastest is the
// quickest the machine runs; kReference is MatchDepth.
enum class MatchForm { kFastest, kColumns, kColumns8, kReference };
bool MatchFormAvailable(MatchForm form);

// Replaces the depth map by its match to the guide picture, rows in parallel.
void MatchDepthMap(const Image& guide, Image& depth, int option, bool quiet, MatchForm form = MatchForm::kFastest);
// The callers' guard: a failure inside leaves the depth map as it was.
void MatchDepthMapGuarded(const Image& guide, Image& depth, int option, bool quiet);

// "Sharpen Depthmap": near values extended over falling edges, then a
// vertical dilation over five rows.
void SharpenDepthmap(Image& depth);

}  // namespace vist
