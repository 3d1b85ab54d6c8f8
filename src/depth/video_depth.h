// Depth that follows a 2D video: AdvCreateDepthmap carries a depth map from
// frame to frame along the depth engine's correspondences, flags scene cuts
// (keyframes) from the engine's match score, stamps colours of a colour map
// to fixed depth levels, refines each map with "Match Depthmap" and decides
// once after each keyframe whether white is the background.
#pragma once

#include <cstdint>
#include <string>

#include "depth/depth_engine.h"
#include "image/image.h"

namespace vist {

// What the caller asks of one frame.
struct AdvDepthRequest {
  int32_t method = kWarpMethod;  // the engine's method (1 motion blend, 2 depth map, 3 warp, 4 nothing)
  int32_t postOption = 0;        // MatchDepthMap option 0..4 (0: none)
  uint8_t useColourMap = 0;
  std::string colourMapPath;
  uint8_t keepUnmatched = 1;
  uint8_t decideBackground = 0;
  int32_t algorithmType = 0;
  uint8_t forceReset = 0;        // forget the engine's maps after every frame
  float motion = 0;              // the caller's; Go neither reads nor writes it
};

// Scene-cut detector over the engine's mean block score. Each depth object
// owns one, started afresh with the object.
struct KeyframeDetector {
  double average = 0;  // running average score since the last keyframe
  int count = 0;       // frames counted since the last keyframe
  uint8_t lastWasKeyframe = 0;

  // True for a score above 1.8 x the average and above 12, once 11 frames
  // have been counted since the start or the last keyframe.
  bool IsKeyframe(double score);
};

class AdvCreateDepthmap {
 public:
  // chain 1: every frame warps the previous result; 0: every frame warps the
  // keyframe's depth map from the keyframe's picture.
  explicit AdvCreateDepthmap(bool chain);

  // Starts again from `picture` and its depth map (null or empty: the picture
  // filled black). A depth map of another size is scaled to the picture.
  void Reset(const Image* picture, const Image* depthMap);
  // One frame: `depthOut` receives its depth map, `keyframe` whether the
  // frame is a scene cut. Before a Reset it becomes one.
  void Go(Image& picture, bool& keyframe, Image& depthOut, const AdvDepthRequest& request);

  bool IsKeyframe(double score) { return detector_.IsKeyframe(score); }

  // Signed horizontal motion of the last Go, in pixels per frame: a robust
  // mean of how far each part of the picture lies to the right in the
  // picture it was matched against. Positive when the content moves left
  // (the camera pans right, so the earlier picture is the left eye's).
  float LastMotion() const { return lastMotion_; }
  bool WhiteIsBackground() const { return whiteIsBackground_ != 0; }
  bool Ready() const { return ready_ != 0; }
  const Functions& Engine() const { return engine_; }
  double LastScore() const { return lastScore_; }

 private:
  void ResetEngine();
  void DecideBackground(Image& error, Image& depthOut, bool keyframe);

  uint8_t chain_;
  uint8_t ready_ = 0;
  Image warpSource_, depth_, previousFrame_, keyframeDepth_, keyframePicture_;
  uint8_t whiteIsBackground_ = 0;
  Functions engine_;
  KeyframeDetector detector_;
  float lastMotion_ = 0;
  double lastScore_ = 0;
};

// Stamps the colour map file at `path` onto `depth`: every pixel of
// `picture` within an entry's tolerance of its colour gets the entry's level
// in the first three bytes of the depth pixel. Later entries win. False (the
// depth map unchanged) when the file cannot be read.
bool ApplyColourMap(const Image& picture, Image& depth, const std::string& path);

// Robust mean of the horizontal displacement (match column - own column) in
// the engine's maps; 0 without maps.
float HorizontalMotion(const Functions& engine, int width, int height);

}  // namespace vist
