// The per-frame loops of the video workflows: convert a 3D video into
// another layout, and join a left and a right 2D video into one 3D video.
// They run on the caller's thread and talk to the person through Host():
// messages, the AVI size question, progress with pause and cancel, and the
// frames being made when the progress window asks to display them. The GUI
// windows and the command-line tool both run these.
#pragma once

#include <cstdint>
#include <string>

#include "platform/cancel.h"
#include "platform/status.h"
#include "processing/filter_list.h"
#include "processing/run_state.h"
#include "video/vidtools.h"

namespace vist {

class Image;

// The most recent output video, offered by the player window.
struct RecentOutputVideo {
  std::string lastOutputPath;
  int32_t lastOutputFormat = 0;
};
RecentOutputVideo& LastOutputVideo();

// Offers to enlarge a picture whose sides are not multiples of 16 (some AVI
// codecs need them); on Yes scales it up to the next multiples.
void CheckAviSize(Image& picture);

// How a run ended.
enum class JobEnd {
  Refused,    // checked before the first frame; nothing written
  Finished,   // the source ran out
  Stopped,    // "Stop After Frames" reached, or audio cropped
  Cancelled,  // the progress window's cancel (or Ctrl-C)
  Failed,     // a write or the output's creation failed
};

struct ConvertJob {
  // Settings, as the convert window holds them.
  std::string output;           // output path; empty: not chosen
  int32_t encoderType = 0;      // 1 to 4
  int32_t outputFormat = 0;     // stereo layout or display type ID
  long startFrame = 0;          // first source frame; negative counts as 0
  bool stopAfter = false;       // "Stop After Frames"
  long stopCount = 0;           // frames to write when stopAfter (at least 1 to count)
  bool withAudio = false;       // "Save Audio"
  void* jobWindow = nullptr;    // the window the progress window sits over
  // Besides the progress window's Cancel: stops the run inside a frame's
  // filter list too; that frame is not written and the run ends Cancelled.
  CancelToken cancel;
  // State.
  uint8_t processing = 0;       // 1 while the loop runs
  int32_t framesWritten = 0;
  JobEnd end = JobEnd::Refused;
  FilterRunState running;  // fresh at the start of every run
};

// Converts the 3D video open in slot 0 of `video` into job.outputFormat,
// each frame through `filters` (parameters in `pool`). Succeeds when an
// output was created and closed properly, whatever ended the run (see
// job.end); otherwise the reason.
Status ConvertVideo(VideoSlots& video, const FilterList& filters, ParamPool& pool, ConvertJob& job);

struct JoinJob {
  std::string output;
  int32_t encoderType = 0;
  int32_t outputFormat = 0;
  long start = 0;        // first frame of both videos
  long delay = 0;        // the later eye starts |delay| frames after start (right when negative)
  bool stopAfter = false;
  long stopCount = 0;
  bool withAudio = false;  // the left video's sound
  void* jobWindow = nullptr;
  CancelToken cancel;      // as ConvertJob's
  // State.
  uint8_t processing = 0;
  float frameRate = 0;
  int32_t frameCount = 0;  // the shorter of the two lengths
  int32_t framesDone = 0;  // pairs processed in this run
  uint8_t firstFrame = 1;
  long leftStart = 0, rightStart = 0;
  JobEnd end = JobEnd::Refused;
  FilterRunState running;  // fresh at the start of every run
};

// The first frames of each eye for a start and an offset.
void JoinStarts(long start, long delay, long& leftStart, long& rightStart);

// Joins the videos in slot 0 (left) and slot 1 (right) of `video`.
Status JoinVideos(VideoSlots& video, const FilterList& filters, ParamPool& pool, JoinJob& job);

}  // namespace vist
