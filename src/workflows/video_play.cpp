#include "workflows/video_play.h"

#include <algorithm>
#include <cmath>

#include "display/dispatcher.h"
#include "image/image.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "processing/run_state.h"
#include "stereo/stereo.h"
#include "video/frame_image.h"
#include "video/gstplayer.h"
#include "video/vidtools.h"
#include "video/vplayer.h"
#include "workflows/filter_dispatch.h"

namespace vist {

namespace {

constexpr int kFileTries = 300;
constexpr int kDvdTries = 2000;
constexpr int kPollMs = 10;

// The slots' decoders run on the playback's clock and sound device for the
// run, and on the system's again afterwards; a decoder the main window
// opened for stepping gets its sound back to where it was.
class PlaybackSetup {
 public:
  PlaybackSetup(VideoSlots& video, const PlayRequest& request) : video_(video) {
    for (int s = 0; s < 2; ++s)
      video.Player(s).SetPlayback(request.clockMs, request.sleepMs, request.soundDevice);
  }
  // Editing mode: the video in slot 0 plays its sound as the request says.
  void SoundFromSlot0(bool sound) {
    auto* d = dynamic_cast<vidPlaySDL*>(video_.Player(0).Active());
    if (d == nullptr) return;
    decoder_ = d;
    oldAudioToCaller_ = d->audioToCaller;
    d->audioToCaller = sound ? 0 : 1;
    if (auto* w = dynamic_cast<vidPlayWebm*>(d)) w->playAudioToSink = sound ? 1 : 0;
  }
  ~PlaybackSetup() {
    if (decoder_ != nullptr && video_.Player(0).Active() == decoder_) {
      decoder_->audioToCaller = oldAudioToCaller_;
      if (auto* w = dynamic_cast<vidPlayWebm*>(decoder_)) w->playAudioToSink = oldAudioToCaller_ ? 0 : 1;
    }
    for (int s = 0; s < 2; ++s) video_.Player(s).SetPlayback({}, {}, nullptr);
  }

 private:
  VideoSlots& video_;
  vidPlaySDL* decoder_ = nullptr;
  uint8_t oldAudioToCaller_ = 0;
};

bool OnSystemDecoder(vPlayer& p) { return p.active == PLAYER_DSHOW; }

// The next picture of a slot on the real-time path. The system's decoder
// delivers on its own threads, so it is polled every 10 ms up to `tries`
// times; the FFmpeg and WebM decoders decode on this thread and wait for the
// picture's time themselves, so their "no" is final (end of file or a
// broken picture). `beforePoll` runs before each poll.
bool NextPicture(vPlayer& p, int tries, const std::function<void(int)>& sleep, VideoFrame** frame,
                 int32_t& advanced, const std::function<void()>& beforePoll) {
  for (int i = 0; i < tries; ++i) {
    if (OnSystemDecoder(p)) sleep(kPollMs);
    if (beforePoll) beforePoll();
    if (p.PlayNextFrame(frame, advanced)) return true;
    if (!OnSystemDecoder(p)) break;
  }
  Log("Didn't get a frame. Count %ld.\n", static_cast<long>(tries));
  return false;
}

}  // namespace

bool PlaysEditingSlots(VideoSlots& video) {
  return video.State().sequenceMode != 0 || video.IsVideoOpen(VIDEO_LEFT) || video.IsVideoOpen(VIDEO_RIGHT);
}

Status PlayVideo(VideoSlots& video, const FilterList& filters, ParamPool& pool, DisplayDispatcher& display,
                 const PlayRequest& request, PlayResult& result) {
  result = PlayResult{};
  const std::function<uint32_t()> clockMs =
      request.clockMs ? request.clockMs : [] { return static_cast<uint32_t>(NowMs()); };
  const std::function<void(int)> sleep = request.sleepMs ? request.sleepMs : [](int ms) { SleepMs(ms); };
  const bool editing = PlaysEditingSlots(video);
  const bool sequence = editing && video.State().sequenceMode != 0;
  const bool dvd = request.dvd && !editing;
  const bool dualStream = request.dualStream && !dvd && !editing;

  OpenOptions options;
  options.audioToCaller = request.sound ? 0 : 1;
  options.realtime = 1;
  options.dvd = dvd ? 1 : 0;
  options.streamSelect = dualStream ? 1 : 0;

  vPlayer& first = video.Player(0);
  vPlayer& second = video.Player(1);
  PlaybackSetup setup(video, request);
  bool useRight = false;
  bool ownsVideos = true;
  int32_t inputFormat = 0;
  int32_t lengthFrames = 0;

  if (editing) {
    result.editing = true;
    ownsVideos = false;
    if (!sequence) {
      setup.SoundFromSlot0(request.sound);
      first.Seek(0);
    }
    inputFormat = video.GetVideoStereoFormat();
    lengthFrames = video.GetVideoLength(VIDEO_LEFT);
    if (!video.State().stereoVideoMode && video.IsVideoOpen(VIDEO_RIGHT)) {
      useRight = true;
      second.Seek(0);
    }
  } else {
    if (request.path.empty() && !dvd) return Status::Error(kPlayNoFile);
    const std::string path = request.path.empty() ? std::string("/dev/dvd") : request.path;
    char err[kVideoErrorSize] = {};
    int32_t length = 0;
    bool ok = first.OpenFile(path.c_str(), options, length, err);
    if (ok && dualStream) {
      useRight = true;
      OpenOptions rightOptions = options;
      rightOptions.audioToCaller = 1;
      rightOptions.streamSelect = 0;
      int32_t rightLength = 0;
      ok = second.OpenFile(path.c_str(), rightOptions, rightLength, err);
    }
    if (!ok) {
      first.Close();
      if (useRight) second.Close();
      return Status::Error(dvd ? std::string(kPlayNoDvd) : std::string(err[0] ? err : "Unable to open the video."));
    }
    lengthFrames = first.GetVPlayerProps().lengthFrames;
    Log("Video file initialised. Frame rate: %f\n", static_cast<double>(first.frameRate));
    inputFormat = request.inputFormat;
  }

  float frameRate = sequence ? video.GetVideoFrameRate(VIDEO_LEFT) : first.GetVPlayerProps().frameRate;
  if (request.overrideRate && request.rate > 0) {
    frameRate = request.rate;
    Log("Frame rate overriden to %f\n", static_cast<double>(frameRate));
  }
  result.frameRate = frameRate;

  int titleNumber = 1;
  if (dvd) {
    titleNumber = static_cast<int>(std::max(1L, request.startAt));
  } else {
    if (request.startAt > 0 && frameRate > 0) {
      result.startFrame = static_cast<int64_t>(static_cast<double>(request.startAt) * frameRate);
      if (!sequence) first.Seek(result.startFrame);
    }
    if (useRight) {
      // Two 2D videos of the main window keep the offset their sliders were
      // locked at; the two streams of one file start together.
      const int64_t offset = editing ? request.sliderOffset : 0;
      second.Seek(std::max<int64_t>(0, result.startFrame + offset));
    }
  }

  const int32_t displayID = request.displayID;
  Log("Frame delay: %f\n", frameRate > 0 ? 1000.0 / frameRate : 0.0);

  int timeoutTries = kFileTries;
  bool titlePlayed = false;
  if (dvd) {
    timeoutTries = kDvdTries;
    if (OnSystemDecoder(first) && first.dshow != nullptr) {
      first.Start();
      titlePlayed = first.dshow->PlayDvdTitle(titleNumber) == 0;
    }
  } else if (!sequence) {
    first.Start();
  }
  if (useRight) second.Start();

  bool firstPass = true;
  Image picture, left, right;
  FilterRunState running;
  // An image sequence has no decoder to pace it: its pictures are due one
  // frame time after another on the playback's clock.
  const uint32_t sequenceStart = clockMs();
  const double frameMs = frameRate > 0 ? 1000.0 / frameRate : 0;
  int64_t sequenceIndex = result.startFrame;
  const bool pacePictures = editing && !sequence && OnSystemDecoder(first);
  const uint32_t playStart = clockMs();
  result.lastEvent = 0;

  for (;;) {
    bool got = false;
    if (sequence) {
      const double due = static_cast<double>(sequenceIndex - result.startFrame) * frameMs;
      while (static_cast<double>(static_cast<uint32_t>(clockMs() - sequenceStart)) < due) sleep(1);
      got = sequenceIndex < video.GetVideoLength(VIDEO_LEFT) &&
            video.SelectSequenceImage(static_cast<int32_t>(sequenceIndex), &picture) && !picture.IsEmpty();
      ++sequenceIndex;
      if (!got) Log("Didn't get a frame. Count %ld.\n", 1L);
    } else {
      VideoFrame* frame = nullptr;
      int32_t advanced = 0;
      std::function<void()> titleWatch;
      if (dvd && first.dshow != nullptr) {
        // Our DVD source has no menus that forbid playing a title: a title
        // that has not started is started at the next poll.
        titleWatch = [&] {
          if (titlePlayed || !OnSystemDecoder(first)) return;
          first.Start();
          titlePlayed = first.dshow->PlayDvdTitle(titleNumber) == 0;
        };
      }
      got = NextPicture(first, timeoutTries, sleep, &frame, advanced, titleWatch);
      if (got) {
        result.skipped += std::max(0, advanced - 1);
        got = CreateFromFrameGrab(frame, picture);
      }
      first.MarkVideoFrameUsed();
      first.MarkAudioFrameUsed();
      if (got && useRight) {
        // The right eye takes as many frames as the left did, so the eyes
        // stay locked together whatever the left skipped; the system's
        // decoder keeps its own time and is polled as the left is.
        bool rightGot = false;
        if (OnSystemDecoder(second)) {
          VideoFrame* rf = nullptr;
          int32_t rightAdvanced = 0;
          rightGot = NextPicture(second, timeoutTries, sleep, &rf, rightAdvanced, nullptr) &&
                     CreateFromFrameGrab(rf, right);
        } else {
          VideoFrame rf;
          rightGot = true;
          for (int i = 0; i < std::max(1, advanced) && rightGot; ++i) rightGot = second.GetNextFrame(rf);
          rightGot = rightGot && CreateFromFrameGrab(&rf, right);
        }
        second.MarkVideoFrameUsed();
        second.MarkAudioFrameUsed();
        if (!rightGot) {
          Log("No right hand frame arrived.\n");
          ++result.shown;
          break;
        }
      }
    }
    if (!got) break;
    ++result.shown;

    if (useRight) {
      left = std::move(picture);
    } else if (!Decode3DImage(picture, left, right, inputFormat, true).ok()) {
      Log("Unable to decode video image with this format.\n");
      break;
    }
    // The frame just taken.
    const long frameIndex = static_cast<long>(result.ReachedFrame() - 1);
    if (ApplyFilterList(filters, pool, running, left, right, true, frameIndex, lengthFrames)) {
      if (firstPass) Log("Warning: Filters active.\n");
      result.filtersActive = true;
    }
    if (pacePictures) {
      // The main window opened the video for stepping, so the system's
      // decoder hands out pictures as fast as they are taken: they wait for
      // their time here.
      const double due = static_cast<double>(result.skipped + result.shown - 1) * frameMs;
      while (static_cast<double>(static_cast<uint32_t>(clockMs() - playStart)) < due) sleep(1);
    }
    DisplayRequest show;
    show.left = &left;
    show.right = &right;
    show.fast = !request.highQuality;
    show.swap = request.swap;
    show.fitMode = request.scale ? kFitScale : kFitNaturalWhenItFits;
    const int event = ShowOnDisplay(display, show, displayID);
    if (event == kEventNoDisplay) continue;
    if (event == kEventNone) {
      firstPass = false;
      continue;
    }
    if (!dvd) {
      result.lastEvent = event;
      result.resumeAt = frameRate > 0 ? static_cast<long>(static_cast<double>(result.ReachedFrame()) / frameRate) : 0;
      break;
    }
    if (event == kEventRightArrow || event == kEventRightButton) {
      if (titlePlayed) {
        ++titleNumber;
        if (OnSystemDecoder(first) && first.dshow != nullptr) {
          first.Start();
          titlePlayed = first.dshow->PlayDvdTitle(titleNumber) == 0;
        } else {
          titlePlayed = false;
        }
      }
      firstPass = false;
      continue;
    }
    result.lastEvent = event;
    break;
  }

  if (!sequence) first.Stop();
  if (useRight) second.Stop();
  if (ownsVideos) {
    first.Close();
    if (useRight) second.Close();
  }
  CloseDisplay(display, displayID);
  const int32_t passed = result.skipped + result.shown;
  Log("Frames skipped: %d (%f %%)\n", result.skipped,
      passed > 0 ? 100.0 * result.skipped / passed : 0.0);
  return Status::Ok();
}

}  // namespace vist
