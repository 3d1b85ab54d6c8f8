// 2D video into 3D video. ConvertVideoTo3D carries a depth map along the
// video without help (frmVideoToStereo6, `video to3d`); ConvertVideoWithKeyframes
// takes the depth maps of key frames from the person, painted in an outside
// editor during the run or in numbered bitmaps between two passes
// (frmVideoToStereoMan11). Both run on the caller's thread and talk to the
// person through Host(): messages, progress with pause and cancel, the
// frames being made when the progress window asks to display them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/status.h"
#include "video/vidtools.h"
#include "workflows/video_jobs.h"

namespace vist {

// What one processing mode of the automatic conversion passes on.
struct AutoTo3DMode {
  bool frameShift;
  int32_t method;      // depth engine method
  int32_t postOption;  // MatchDepthMap option
  int32_t algorithm;   // depth engine algorithm type
  bool fastRender;     // exactly when postOption is 0
};
inline constexpr int kAutoTo3DModes = 6;
inline constexpr AutoTo3DMode kAutoTo3DModeTable[kAutoTo3DModes] = {
    {true, 4, 0, 2, false}, {false, 1, 0, 2, true},  {false, 1, 0, 3, true},
    {false, 1, 1, 2, false}, {false, 1, 1, 3, false}, {false, 1, 2, 1, false},
};
// The row of a mode; an unknown one is logged and taken as mode 1.
const AutoTo3DMode& AutoTo3DModeOf(int mode);

// Frame shifting switches on above this smoothed motion (pixels per frame)
// and off below the second.
inline constexpr double kShiftOnMotion = 3.5;
inline constexpr double kShiftOffMotion = 1.5;

// The layout handed to the encoder and the render mode for a chosen output
// layout: eight and nine tiles are rendered views written as layout 9.
void OutputLayoutFor(int32_t chosen, int32_t& encoded, int32_t& tileMode);

struct AutoTo3DJob {
  // Settings, as frmVideoToStereo6 holds them.
  std::string output;
  int32_t encoderType = 0;
  int32_t outputFormat = 0;      // the layout chosen
  float depth = 0.5f;            // render magnitude
  int32_t mode = 4;              // processing mode 0..5
  bool produceDepthMap = false;  // the depth map as the second picture
  bool useColourMap = false;
  std::string colourMapPath;     // empty: none loaded
  bool withAudio = true;
  void* jobWindow = nullptr;
  // State of the run.
  float frameRate = 0;
  int32_t lengthFrames = 0;
  int32_t frameIndex = 0;      // frames taken from the source in this run
  uint8_t firstFrame = 1;
  double motion = 0;           // smoothed horizontal motion
  uint8_t shifting = 0;
  int32_t tileMode = 1;
  int32_t encodedFormat = 0;   // layout passed to the encoder
  uint8_t processing = 0;
  int32_t framesWritten = 0;
  int32_t keyframes = 0;       // scene cuts met
  JobEnd end = JobEnd::Refused;
  // Called after each frame with the eyes chosen (tests, statistics); may be empty.
  std::function<void(const AutoTo3DJob&, bool flat)> onFrame;
};

// Converts the 2D video open in slot 0 of `video`. Succeeds when an output
// was created and closed properly, whatever ended the run (see job.end).
Status ConvertVideoTo3D(VideoSlots& video, AutoTo3DJob& job);

// The smoothing and switching of frame shift for one non-key frame of
// motion m; answers whether this frame is flat (both eyes the current frame).
bool StepFrameShift(double m, double& motion, uint8_t& shifting);

struct KeyframeTo3DJob {
  // Settings, as frmVideoToStereoMan11 holds them.
  std::string output;
  int32_t encoderType = 0;
  int32_t outputFormat = 0;
  float depth = 1.0f;          // render magnitude
  bool depthMapOutput = false; // chkDepthMap11: the depth map as the second picture
  bool offline = false;        // depth maps from numbered files
  bool loadKeyframes = false;  // offline: the load pass (else the save pass)
  bool launchEditor = true;
  bool transparentEdit = false;
  bool postProcess = false;
  bool forceReset = false;
  bool editAll = false;
  bool keepUnmatched = false;
  bool chain = false;          // chkTrack11: carry each map on from the previous result
  std::string editorCommand = "gimp";
  void* jobWindow = nullptr;
  // Read again before every frame (the window's check boxes); may be empty.
  std::function<void(bool& editAll, bool& keepUnmatched)> readEachFrame;
  // State of the run.
  float frameRate = 0;
  int32_t lengthFrames = 0;
  int32_t encodedFormat = 0;   // layout passed to the encoder
  std::string outputFolder;
  uint8_t processing = 0;
  int32_t frameIndex = 0;
  int32_t framesWritten = 0;
  int32_t keyframes = 0;       // frames whose depth map was supplied or reset
  JobEnd end = JobEnd::Refused;
};

// The folder the depth-map files of an output go to: the path up to and
// including its last '/', empty (the current folder) without one.
std::string OutputFolderOf(const std::string& output);
// The numbered key frame file of frame n.
std::string KeyframeFileName(const std::string& folder, int32_t n);

// Converts the 2D video open in slot 0 of `video` with key frame depth maps.
Status ConvertVideoWithKeyframes(VideoSlots& video, KeyframeTo3DJob& job);

}  // namespace vist
