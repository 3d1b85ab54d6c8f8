// 3D from a single picture by depth cues, and the random dot stereogram.
#pragma once

#include "image/image.h"

namespace vist {

// "Depth Cue": the pair becomes the picture pushed 2.5 % of its width behind the screen.
void DepthCue(Image& left, Image& right, bool fast, bool quiet);
// Depth map of a landscape (far down to the horizon, ramping to near) into right.
void LandscapeDepth(const Image& left, Image& right);
// Depth map of a portrait (near inside the outermost edges) into right.
void PortraitDepth(const Image& left, Image& right, bool quiet);
// ID 32: left becomes a dot pattern the size of the depth map in right, and
// right its view rendered with the depth map.
void RandomDotStereogram(Image& left, Image& right, bool quiet, float magnitude, float backgroundLevel);
// The 300 x 300 dot pattern, the same on every call.
Image DotPattern();

}  // namespace vist
