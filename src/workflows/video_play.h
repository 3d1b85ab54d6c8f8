// Real-time playback of a 3D video on a display: a 3D file in one of the
// layouts, a dual-stream file (left and right eye as two video streams), a
// DVD title, or what is open in the main window for editing (a 3D video, two
// 2D videos, an image sequence). Pictures come from the decoders' real-time
// path, which paces them by the sound device while the decoder plays the
// sound itself; each is split into a pair, runs through the filter list and
// goes to the display dispatcher, whose viewer events stop playback (or step
// through DVD titles). The player window drives this; it holds no widgets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/status.h"
#include "processing/filter_list.h"

namespace vist {

class DisplayDispatcher;
class SoundDevice;
class VideoSlots;

// What the messages of a refused playback say.
constexpr const char* kPlayNoFile = "Please select a video file first.";
constexpr const char* kPlayNoDvd =
    "Unable to open DVD. Please ensure that you have DVD DirectShow filters installed. These are provided by DVD "
    "playback programs such as CyberLink PowerDVD (recommended).";

struct PlayRequest {
  // The source when nothing is open in the main window.
  bool dvd = false;
  bool dualStream = false;
  std::string path;           // the chosen file (empty: none); a DVD folder or device for a DVD
  int32_t inputFormat = 0;    // layout ID each frame of a 3D file is split with
  // Settings of the window.
  bool sound = true;           // the decoder plays the sound itself
  bool overrideRate = false;   // play at `rate` frames per second instead of the file's
  float rate = 0;
  long startAt = 0;            // whole seconds into a file, or the DVD title
  int32_t displayID = 0;       // layout or display type to show on
  bool highQuality = false;    // the display's encoder in its exact mode
  bool scale = true;           // fit to the display
  bool swap = false;           // exchange the eyes
  long sliderOffset = 0;       // the main window's: the right 2D video runs this many frames ahead
  // The clock the playback runs on and the device the sound goes to; empty /
  // null: the steady clock, real sleeps and SDL's device.
  std::function<uint32_t()> clockMs;
  std::function<void(int)> sleepMs;
  SoundDevice* soundDevice = nullptr;
};

struct PlayResult {
  bool editing = false;      // played the main window's videos
  int32_t skipped = 0;       // frames the decoder passed over to keep time
  int32_t shown = 0;         // frames taken
  int64_t startFrame = 0;
  float frameRate = 0;
  bool filtersActive = false;
  // A viewer's key or button stopped a file: the start time (whole seconds)
  // that resumes where it stopped. -1 when playback ended otherwise.
  long resumeAt = -1;
  int lastEvent = 0;         // the event that ended playback (0: the source ran out)
  // Where playback stopped: skipped + shown + startFrame.
  int64_t ReachedFrame() const { return startFrame + skipped + shown; }
};

// Whether the player plays the main window's videos instead of a file: an
// image sequence, or a video open in slot 0 or 1.
bool PlaysEditingSlots(VideoSlots& video);

// Plays until the source stops delivering, a frame cannot be split, or the
// viewer stops it. Files and DVDs are opened in `video`'s slots and closed at
// the end; in editing mode the slots stay open and the caller moves the main
// window to result.ReachedFrame(). Fails (nothing played) with the message
// to show: no file chosen, the DVD message, or the decoder's error text.
Status PlayVideo(VideoSlots& video, const FilterList& filters, ParamPool& pool, DisplayDispatcher& display,
                 const PlayRequest& request, PlayResult& result);

}  // namespace vist
