#include "depth/video_depth.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "depth/match_depth.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "processing/building_blocks.h"

namespace vist {

namespace {

constexpr float kFreshSearchFraction = 0.1f;
constexpr float kFreshNegligibleLevel = 7.0f;
// Frames counted after a keyframe before another can be reported.
constexpr int kSettleFrames = 11;
// Both limits must be passed. With an average of 10 a score must exceed 18; with an average of 5
// the ratio gives 9, but the floor still demands more than 12.
constexpr double kCutRatio = 1.8;
constexpr double kCutFloor = 12;
// Every how many pixels the motion measure samples the maps, both ways.
constexpr int kMotionSampleStep = 4;

}  // namespace

// A cut sets count to 0 but leaves the average, which the next call overwrites with its own score.
// The cut's score therefore never enters the average, and the old scene does not weigh on the new
// one.
bool KeyframeDetector::IsKeyframe(double score) {
  double threshold = 0;
  if (count >= kSettleFrames) {
    threshold = average * kCutRatio;
    if (score > threshold && score > kCutFloor) {
      Log("Keyframe detected. Avg Dif: %f, Avg Dif Period: %f\n", score, average);
      count = 0;
      return true;
    }
  }
  Log("Keyframe not detected. Avg Dif: %f, Avg Dif Period: %f, Threshold: %f.\n", score, average, threshold);
  // The first score seeds the average; later ones move it by a tenth, so an average of 10 followed
  // by a score of 20 becomes 11.
  average = count == 0 ? score : 0.1 * score + 0.9 * average;
  ++count;
  return false;
}

float HorizontalMotion(const Functions& engine, int width, int height) {
  // Maps of another size, or none after a reset, count as no motion, which keeps the index below
  // within xMap.
  if (width <= 0 || height <= 0 || engine.mapSize != width * height ||
      engine.xMap.size() != static_cast<size_t>(width) * height)
    return 0;
  std::vector<int> shifts;
  shifts.reserve(static_cast<size_t>(width / kMotionSampleStep + 1) * (height / kMotionSampleStep + 1));
  for (int y = kMotionSampleStep / 2; y < height; y += kMotionSampleStep)
    for (int x = kMotionSampleStep / 2; x < width; x += kMotionSampleStep) {
      const int mx = engine.xMap[static_cast<size_t>(y) * width + x];
      // A match outside the other picture says nothing about the pan.
      if (mx < 0 || mx >= width) continue;
      shifts.push_back(mx - x);
    }
  if (shifts.empty()) return 0;
  // The mean of the middle half: objects moving on their own and blocks
  // matched wrongly at the edges fall into the outer quarters.
  std::sort(shifts.begin(), shifts.end());
  // Ten shifts give lo 2 and hi 8, so six are averaged. Fewer than four drop nothing, and hi stays
  // above lo for any non-empty list, so the division is defined.
  const size_t lo = shifts.size() / 4, hi = shifts.size() - shifts.size() / 4;
  double sum = 0;
  for (size_t i = lo; i < hi; ++i) sum += shifts[i];
  return static_cast<float>(sum / static_cast<double>(hi - lo));
}

AdvCreateDepthmap::AdvCreateDepthmap(bool chain) : chain_(chain ? 1 : 0) { ResetEngine(); }

void AdvCreateDepthmap::ResetEngine() {
  engine_.searchFraction = kFreshSearchFraction;
  engine_.negligibleLevel = kFreshNegligibleLevel;
  engine_.FreeMaps();
}

// The detector's average and count are left alone, so a Reset does not restart the wait between
// cuts.
void AdvCreateDepthmap::Reset(const Image* picture, const Image* depthMap) {
  if (picture != nullptr && !picture->IsEmpty()) {
    previousFrame_.CopyFrom(*picture);
    keyframePicture_.CopyFrom(*picture);
    ready_ = 1;
  } else {
    Log("Error reseting AdvCreateDepthMap.\n");
    ready_ = 0;
  }
  if (depthMap != nullptr && !depthMap->IsEmpty()) {
    depth_.CopyFrom(*depthMap);
    // The warp and the renderer pair depth and picture pixel for pixel.
    if (ready_ && (depth_.Width() != picture->Width() || depth_.Height() != picture->Height()))
      depth_.Scale(picture->Width(), picture->Height(), false);
  } else if (ready_) {
    // The copy is only for the picture's size; the fill then blackens it.
    depth_.CopyFrom(*picture);
    depth_.SetColour(0, 0, 0);
  } else {
    depth_.Release();
  }
  warpSource_.CopyFrom(depth_);
  keyframeDepth_.CopyFrom(depth_);
  ResetEngine();
  whiteIsBackground_ = 0;
  lastMotion_ = 0;
}

// Without chaining, every frame is matched against the keyframe pair, which only Reset writes. A
// caller who wants a later frame as the new reference has to call Reset with it.
void AdvCreateDepthmap::Go(Image& picture, bool& keyframe, Image& depthOut, const AdvDepthRequest& request) {
  if (!ready_) {
    Log("***Go called without reset. AdvCreateDepthmap.\n");
    // Here depthOut is an input: it is taken as this picture's depth map and handed back
    // unchanged.
    Reset(&picture, &depthOut);
    keyframe = false;
    return;
  }
  if (chain_) {
    warpSource_.CopyFrom(depth_);
  } else {
    warpSource_.CopyFrom(keyframeDepth_);
    previousFrame_.CopyFrom(keyframePicture_);
  }
  Image error;
  CDMS engineRequest;
  engineRequest.imageA = &picture;
  engineRequest.imageB = &previousFrame_;
  engineRequest.method = request.method;
  engineRequest.algorithmType = request.algorithmType;
  engineRequest.keepUnmatched = request.keepUnmatched != 0;
  engineRequest.imageC = &warpSource_;
  engineRequest.imageD = &depth_;
  engineRequest.reuse = true;
  engineRequest.errorImage = request.decideBackground ? &error : nullptr;
  RunDepthEngine(engineRequest, engine_, true);
  lastScore_ = engineRequest.averageScore;
  // Measured before a keyframe or a forced reset drops the maps.
  lastMotion_ = HorizontalMotion(engine_, previousFrame_.Width(), previousFrame_.Height());

  keyframe = detector_.IsKeyframe(engineRequest.averageScore);
  if (keyframe || request.forceReset) ResetEngine();
  // This has to wait until the engine has run, because the request points at previousFrame_ as the
  // picture to match against.
  previousFrame_.CopyFrom(picture);
  // Both edits work on depth_ itself, so with chaining they are warped on into the next frame.
  // Stamped levels are in place before the refinement runs.
  if (request.useColourMap) ApplyColourMap(picture, depth_, request.colourMapPath);
  if (request.postOption != 0) MatchDepthMapGuarded(picture, depth_, request.postOption, true);
  // The copy is taken before any inversion, so depth_ keeps its polarity and the next warp does
  // not start from a flipped map.
  depthOut.CopyFrom(depth_);
  if (request.decideBackground) DecideBackground(error, depthOut, keyframe);
}

// Once after each keyframe: the depth weighted by where the matching failed
// (occlusions open behind near objects, so failures sit on the background)
// is compared with the plain mean depth.
void AdvCreateDepthmap::DecideBackground(Image& error, Image& depthOut, bool keyframe) {
  // The flag comes from the previous call, so a cut on one frame is judged on the next one.
  if (detector_.lastWasKeyframe && !error.IsEmpty() && !depthOut.IsEmpty()) {
    const double m1 = MeanLevel(error);
    const int maxError = MaximumLevel(error);
    // Without a failed match anywhere there is nothing to weigh by; the
    // previous decision stands.
    if (maxError > 0) {
      const int w = std::min(error.Width(), depthOut.Width()), h = std::min(error.Height(), depthOut.Height());
      const int eb = error.BytesPerPixel(), zb = depthOut.BytesPerPixel();
      for (int y = 0; y < h; ++y) {
        uint8_t* e = error.Row(y);
        const uint8_t* z = depthOut.Row(y);
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) {
            // The error picture is overwritten with the weighted depth: depth 200 with error 50
            // and a maximum of 100 becomes 100.
            const float v = static_cast<float>(z[x * zb + c]) * e[x * eb + c] / maxError;
            e[x * eb + c] = static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
          }
      }
      const double m2 = MeanLevel(error);
      // Undoing the scale leaves the error-weighted mean depth. Errors 100 and 0 over depths 40
      // and 200 give m1 50, m2 20 and c 40; the plain mean is 120, so white is foreground.
      const double c = m2 / m1 * maxError;
      Log("Mean: %f, Sum: %f, Max Val: %d, HV: %f\n", m2, m1, maxError, c);
      const double z = MeanLevel(depthOut);
      Log("img mean: %f\n", z);
      const double certainty = std::fabs(z - c) * 0.003921569;
      if (c > z) {
        Log("White is background. Certainty [0-1] %f\n", certainty);
        whiteIsBackground_ = 1;
      } else {
        Log("White is foreground. Certainty [0-1] %f\n", certainty);
        whiteIsBackground_ = 0;
      }
    }
  }
  detector_.lastWasKeyframe = keyframe ? 1 : 0;
  // Inverting comes last, since the comparison above needs the depth as the engine left it. The
  // standing decision applies to every frame until a new one replaces it.
  if (whiteIsBackground_) Invert(depthOut);
}

bool ApplyColourMap(const Image& picture, Image& depth, const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    Log("Unable to open colour map.\n");
    return false;
  }
  struct Entry {
    long r, g, b, tolerance;
    int level;
  };
  std::vector<Entry> entries;
  std::string line;
  // One entry a line: a name and five whole numbers (red, green, blue,
  // tolerance, level); anything after them is ignored. A line that does not
  // hold all six fields is skipped, and so is one whose numbers are not
  // numbers ("0abc" is no level 0), with the reason in the log.
  for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
    std::istringstream words(line);
    std::string name, field[5];
    if (!(words >> name >> field[0] >> field[1] >> field[2] >> field[3] >> field[4]) || name.size() > 99) continue;
    long long value[5] = {};
    int bad = -1;
    for (int i = 0; i < 5 && bad < 0; ++i)
      if (!ParseWholeNumber(field[i], value[i]) || value[i] < INT_MIN || value[i] > INT_MAX) bad = i;
    if (bad >= 0) {
      Log("Colour map line %d skipped: %s.\n", lineNumber, NotANumberText(field[bad]).c_str());
      continue;
    }
    Entry e{static_cast<long>(value[0]), static_cast<long>(value[1]), static_cast<long>(value[2]),
            static_cast<long>(value[3]), static_cast<int>(value[4])};
    Log("%s %ld %ld %ld %ld %d\n", name.c_str(), e.r, e.g, e.b, e.tolerance, e.level);
    if (name == "bad") continue;
    e.level = std::clamp(e.level, 0, 255);
    entries.push_back(e);
  }
  if (picture.IsEmpty() || depth.IsEmpty()) return true;
  const int w = std::min(picture.Width(), depth.Width()), h = std::min(picture.Height(), depth.Height());
  const int pb = picture.BytesPerPixel(), zb = depth.BytesPerPixel();
  for (const Entry& e : entries) {
    const uint8_t level = static_cast<uint8_t>(e.level);
    for (int y = 0; y < h; ++y) {
      const uint8_t* p = picture.Row(y);
      uint8_t* z = depth.Row(y);
      for (int x = 0; x < w; ++x) {
        const uint8_t* px = p + x * pb;
        if (std::labs(px[0] - e.r) <= e.tolerance && std::labs(px[1] - e.g) <= e.tolerance &&
            std::labs(px[2] - e.b) <= e.tolerance) {
          uint8_t* zx = z + x * zb;
          zx[0] = zx[1] = zx[2] = level;
        }
      }
    }
  }
  return true;
}

}  // namespace vist
