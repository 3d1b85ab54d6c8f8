#include "workflows/video_jobs.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include "image/image.h"
#include "platform/log.h"
#include "platform/safe_file.h"
#include "platform/uihost.h"
#include "stereo/stereo.h"
#include "video/compressor.h"
#include "video/frame_image.h"
#include "video/pcm.h"
#include "video/vidtools.h"
#include "video/vplayer.h"
#include "workflows/filter_dispatch.h"
#include "workflows/video_job_parts.h"

namespace vist {

namespace {

constexpr int kMaxAudioBlocksPerFrame = 50;

bool EndsWithAvi(const std::string& name) {
  return name.size() >= 3 && strcasecmp(name.c_str() + name.size() - 3, "avi") == 0;
}

void ShowError(const char* text) { Host().ShowMessage(text, MessageKind::Error); }

// Shows a failure to the person and answers it as the job's outcome.
Status Refuse(const std::string& reason) {
  Host().ShowMessage(reason, MessageKind::Error);
  return Status::Error(reason);
}

// The encoder's text without its line ends.
std::string Reason(const char* err, const char* fallback) {
  std::string text = err != nullptr ? err : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text.empty() ? fallback : text;
}

// The source's sound format, when it has sound and the sound is wanted.
struct SourceSound {
  bool present = false;
  WaveFormat wave;
};

SourceSound SoundOf(vPlayer& source, bool withAudio) {
  SourceSound sound;
  source.GetAudioFormat(sound.wave);
  sound.present = source.GetVPlayerProps().hasAudio && withAudio;
  return sound;
}

// Sound was asked for but the source's sound cannot be decoded: the person
// is told before the run writes a silent video.
void WarnOfUnusableSound(vPlayer& source, bool withAudio) {
  const VPlayerProps& props = source.GetVPlayerProps();
  if (!withAudio || props.hasAudio || props.soundProblem[0] == '\0') return;
  const std::string text =
      std::string("Warning: ") + props.soundProblem + ". The video is written without sound.";
  Log("%s\n", text.c_str());
  Host().ShowMessage(text);
}

// The output is created from the first encoded picture: it fixes the size,
// and the source's sound format comes with it when sound is wanted.
bool CreateOutput(VidCompressor& compressor, const SourceSound& sound, const std::string& output,
                  int32_t encoderType, int32_t outputFormat, Image& picture, float frameRate, char* err) {
  if (EndsWithAvi(output)) CheckAviSize(picture);
  Log(sound.present ? "Creating output video with sound.\n" : "Creating output video without sound.\n");
  if (!compressor.CreateOutputVideo(output.c_str(), encoderType, picture, frameRate, err,
                                    sound.present ? &sound.wave : nullptr))
    return false;
  // Only an output that was made is offered to the player.
  LastOutputVideo().lastOutputPath = output;
  LastOutputVideo().lastOutputFormat = outputFormat;
  return true;
}

// One thread beside the loop that runs one task at a time: the loop hands
// it the reading of the next frame and collects it later, so that decoding
// overlaps with the filters, the stereo encoding and the writing.
class ReadAhead {
 public:
  ReadAhead() : thread_([this] { Run(); }) {}
  ~ReadAhead() {
    Wait();
    {
      std::lock_guard<std::mutex> g(lock_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  void Start(std::function<void()> task) {
    std::lock_guard<std::mutex> g(lock_);
    task_ = std::move(task);
    wake_.notify_all();
  }
  // Until the task handed over last has finished.
  void Wait() {
    std::unique_lock<std::mutex> l(lock_);
    done_.wait(l, [this] { return !task_; });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> l(lock_);
    for (;;) {
      wake_.wait(l, [this] { return quit_ || task_; });
      if (!task_) return;
      l.unlock();
      task_();
      l.lock();
      task_ = nullptr;
      done_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_, done_;
  std::function<void()> task_;  // set while a task waits or runs
  bool quit_ = false;
  std::thread thread_;
};

bool WriteFrame(VidCompressor& compressor, const VideoFrame& source, const Image& picture, char* err) {
  const int64_t start = source.startTime;
  return compressor.WriteOutputFrame(source.startValid ? &start : nullptr, err, picture);
}

// Ends the output: a job that failed does not keep it (the old file stays);
// otherwise it is closed, and a file that could not be finished is a failure
// (its reason in `failure`).
bool CloseOutput(VidCompressor& compressor, JobEnd end, std::string& failure, const std::string& output) {
  if (compressor.type < ENCODER_DSHOW || compressor.type > ENCODER_MPEG4_AVI) {
    Log("Encoder type not initialised. CloseOutputVideo.");
    return true;
  }
  if (end == JobEnd::Failed || (end == JobEnd::Cancelled && OlderFileAt(output))) {
    compressor.AbandonOutputVideo();
    return true;
  }
  char why[kVideoErrorSize] = {};
  if (compressor.CloseOutputVideo(compressor.type, why)) return true;
  failure = Reason(why, "unable to finish the output video");
  return false;
}



enum class AudioCopy { Done, Failed, TooMany };

// Copies the sound the source has decoded so far into the output. The
// decoders hand sound out as they meet it in the file, which is only when
// the next picture is read; so the loops read the next picture first and
// then copy, and the sound of each picture is in the FIFO before the
// compressor cuts that picture's chunk. Without an output yet, or without
// sound wanted, the sound is dropped.
AudioCopy CopyAudio(vPlayer& source, VidCompressor& compressor, bool outputOpen, bool withAudio, int maxBlocks,
                    char* err) {
  if (!withAudio || !outputOpen) {
    bool videoAvailable = false;
    if (source.WaitForNextSample(nullptr, &videoAvailable) == SAMPLE_NONE) Log("No more video frames. frmVidEdit.\n");
    source.MarkAudioFrameUsed();
    return AudioCopy::Done;
  }
  int blocks = 0;
  while (source.WaitForNextSample(nullptr, nullptr) == SAMPLE_AUDIO) {
    if (maxBlocks > 0 && blocks == maxBlocks) return AudioCopy::TooMany;
    AudioFrame* block = nullptr;
    // A decoder that pulls sound on request answers false when none came
    // (its sound has ended): nothing to copy, and not a failure.
    if (!source.GetAudioFrame(&block)) break;
    if (!compressor.WriteOutputAudioFrame(block, err)) return AudioCopy::Failed;
    source.MarkAudioFrameUsed();
    ++blocks;
  }
  return AudioCopy::Done;
}

}  // namespace

RecentOutputVideo& LastOutputVideo() {
  static RecentOutputVideo recent;
  return recent;
}

void CheckAviSize(Image& picture) {
  const int w = picture.Width(), h = picture.Height();
  if (w % 16 == 0 && h % 16 == 0) return;
  if (!Host().AskYesNo("Some AVI codecs require the width of a video to be a multiple of 16. The video you are "
                       "attempting to save does not meet that criteria. Would you like to automatically correct "
                       "this?"))
    return;
  const int nw = (w + 15) / 16 * 16, nh = (h + 15) / 16 * 16;
  if (!picture.Scale(nw, nh, false)) Log("Unable to scale image to %d,%d. Error in Images::Scale\n", nw, nh);
}

// --- convert ------------------------------------------------------------------

Status ConvertVideo(VideoSlots& video, const FilterList& filters, ParamPool& pool, ConvertJob& job) {
  job.framesWritten = 0;
  job.end = JobEnd::Refused;
  job.running = FilterRunState{};
  vPlayer& source = video.Player(0);
  if (video.State().stereoVideoMode == 0 || !source.IsOpen()) return Refuse("Please open a 3D video first.");
  if (job.output.empty()) {
    Host().ShowMessage("Please select an output filename.");
    return Status::Error("Please select an output filename.");
  }
  VidCompressor compressor;
  char err[kVideoErrorSize] = {};
  const VPlayerProps props = source.GetVPlayerProps();
  const float frameRate = props.frameRate;
  const int32_t length = props.lengthFrames;
  Log("Rewinding video...");
  source.Seek(0);
  Log("Done.\n");

  const long start = job.startFrame > 0 ? job.startFrame : 0;
  // A start on the length itself has no frame to convert either.
  if (start >= length || (start > 0 && !source.Seek(start)))
    return Refuse("Please check the start time. It is after the end of at least one of the video clips.");
  const bool stopAfter = job.stopAfter && job.stopCount >= 1;
  const int32_t sourceFormat = props.stereoFormat;

  bool firstFrame = true;
  int32_t counter = 1;
  job.processing = 1;
  WarnOfUnusableSound(source, job.withAudio);
  Host().ProgressStart("Converting video", length, job.jobWindow);
  const SourceSound sound = SoundOf(source, job.withAudio);
  Image output;
  float aspect = 0;

  Log("Asking for first video frame...");
  bool videoAvailable = false;
  if (source.WaitForNextSample(nullptr, &videoAvailable) == SAMPLE_NONE) {
    job.processing = 0;
    Host().ProgressEnd();
    return Refuse("No video found in source file. Process stopped.");
  }
  Log("Done.\n");
  job.end = JobEnd::Finished;
  // The read-ahead thread decodes and splits the next frame while the loop
  // writes the current one (the encoder's work, the largest part of a
  // frame). The filters and the stereo encoding run first, on the views of
  // the one slot; once the output picture is made the views are spent, and
  // the next frame is split into the same buffers, so a run holds one pair
  // of views however long the file. Only one of the two threads touches the
  // source at a time: the loop copies the sound only after collecting the
  // next frame.
  struct Slot {
    VideoFrame frame;
    bool more = false;
    bool usable = false;
    Image left, right;
  } slot;
  Image grabbed;  // a copy of the frame, for frames that cannot be split in place
  auto read = [&source, sourceFormat, &grabbed](Slot& into) {
    into.more = source.GetNextFrame(into.frame);
    if (!into.more) return;
    into.usable = SplitFrameGrab(&into.frame, sourceFormat, into.left, into.right, grabbed);
    source.MarkVideoFrameUsed();
  };
  ReadAhead readAhead;
  std::string failure;
  long sourceIndex = start;  // the source frame in the slot
  read(slot);
  if (!slot.more) Log("End of file.\n");
  while (slot.more) {
    bool usable = slot.usable;
    if (!usable) Log("Unable to decode video image with this format.\n");
    if (usable) {
      ApplyFilterList(filters, pool, job.running, slot.left, slot.right, true, sourceIndex, length, job.cancel);
      // A frame the filters did not finish is not written.
      if (job.cancel.Cancelled()) {
        job.end = JobEnd::Cancelled;
        break;
      }
      if (Host().ProgressShowsFrames()) Host().ShowPair(slot.left, slot.right);
      usable = Encode3DImage(aspect, slot.left, output, nullptr, slot.right, job.outputFormat, false).ok();
    }
    const VideoFrame frame = slot.frame;  // its times, for the writer
    readAhead.Start([&read, &slot] { read(slot); });
    if (usable) {
      if (firstFrame) {
        if (!CreateOutput(compressor, sound, job.output, job.encoderType, job.outputFormat, output, frameRate,
                          err)) {
          ShowError(err);
          failure = Reason(err, "unable to create the output video");
          job.end = JobEnd::Failed;
          break;
        }
        firstFrame = false;
      }
      ++counter;
      if (!WriteFrame(compressor, frame, output, err)) {
        ShowError(err);
        failure = Reason(err, "unable to write a video frame");
        job.end = JobEnd::Failed;
        break;
      }
      job.framesWritten = counter - 1;
    }
    const bool stop = stopAfter && counter > job.stopCount;
    readAhead.Wait();
    ++sourceIndex;
    if (!slot.more) Log("End of file.\n");
    // The sound up to the next picture (to the end, after the last one).
    const AudioCopy copied =
        CopyAudio(source, compressor, !firstFrame, job.withAudio, kMaxAudioBlocksPerFrame, err);
    if (copied == AudioCopy::Failed) {
      Log("Unable to write audio frame.\n");
      ShowError("Unable to write audio frame.");
      ShowError(err);
      failure = "Unable to write audio frame: " + Reason(err, "the encoder refused it");
      job.end = JobEnd::Failed;
      break;
    }
    if (copied == AudioCopy::TooMany) {
      Log("Too many consecutive audio frames (%d). Stopping processing.\n", kMaxAudioBlocksPerFrame);
      Host().ShowMessage("Video processing complete. Cropping audio to length.");
      job.end = JobEnd::Stopped;
      break;
    }
    if (stop) {
      job.end = JobEnd::Stopped;
      break;
    }
    if (Host().ProgressStep(counter) || job.cancel.Cancelled()) {
      job.end = JobEnd::Cancelled;
      break;
    }
  }
  readAhead.Wait();
  if (!CloseOutput(compressor, job.end, failure, job.output)) {
    job.end = JobEnd::Failed;
    ShowError(failure.c_str());
  }
  job.processing = 0;
  Host().ProgressEnd();
  compressor.ReleaseEncoders();
  if (job.end == JobEnd::Failed) return Status::Error(failure);
  if (firstFrame && job.end == JobEnd::Cancelled) return Status::Cancelled();
  if (firstFrame) return Status::Error("no frame of the video could be converted to this layout");
  return Status::Ok();
}

// --- join -----------------------------------------------------------------------

void JoinStarts(long start, long delay, long& leftStart, long& rightStart) {
  if (start < 0) start = 0;
  leftStart = rightStart = start;
  if (delay < 0)
    rightStart = start - delay;
  else
    leftStart = start + delay;
}

namespace {

// Seeks one eye to its first frame, which the first pair then reads.
bool PositionAt(vPlayer& player, long frame, int32_t frameCount) {
  player.Rewind();
  if (frame >= frameCount) return false;
  Log("Seeking to: %ld\n", frame);
  if (frame > 0 && !player.Seek(frame)) return false;
  Log("Asking for first video frame...");
  bool videoAvailable = false;
  if (player.WaitForNextSample(nullptr, &videoAvailable) == SAMPLE_NONE) {
    Log("Couldn't get it. ");
    return false;
  }
  Log("Done.\n");
  return true;
}

enum class PairResult { Done, OutOfFrames, Failed, Cancelled };

// One pair. The left picture was read ahead (`leftFrame`, `haveLeft`) so
// that the left sound up to it could be copied after the previous pair; this
// step reads the next one ahead again.
PairResult ProcessPair(VideoSlots& video, const FilterList& filters, ParamPool& pool, JoinJob& job,
                       VidCompressor& compressor, VideoFrame& leftFrame, bool& haveLeft, Image& left, Image& right,
                       Image& output, char* err) {
  vPlayer& l = video.Player(0);
  vPlayer& r = video.Player(1);
  if (!haveLeft) {
    VideoError(err, "No more frames from left eye.\n");
    return PairResult::OutOfFrames;
  }
  CreateFromFrameGrab(&leftFrame, left);
  l.MarkVideoFrameUsed();
  VideoFrame rightFrame;
  bool videoAvailable = false;
  if (r.WaitForNextSample(nullptr, &videoAvailable) == SAMPLE_NONE || !r.GetNextFrame(rightFrame)) {
    VideoError(err, "No more frames from right eye.\n");
    return PairResult::OutOfFrames;
  }
  CreateFromFrameGrab(&rightFrame, right);
  r.MarkVideoFrameUsed();
  // The right video's sound is never used.
  r.MarkAudioFrameUsed();
  ApplyFilterList(filters, pool, job.running, left, right, true, job.leftStart + job.framesDone, job.frameCount,
                  job.cancel);
  if (job.cancel.Cancelled()) return PairResult::Cancelled;
  if (Host().ProgressShowsFrames()) Host().ShowPair(left, right);
  float aspect = 0;
  if (Encode3DImage(aspect, left, output, nullptr, right, job.outputFormat, false)) {
    if (job.firstFrame) {
      if (!CreateOutput(compressor, SoundOf(l, job.withAudio), job.output, job.encoderType, job.outputFormat, output,
                        job.frameRate, err)) {
        Log("%s", err);
        return PairResult::Failed;
      }
      job.firstFrame = 0;
    }
    if (!WriteFrame(compressor, leftFrame, output, err)) {
      Log("%s", err);
      return PairResult::Failed;
    }
  }
  haveLeft = l.GetNextFrame(leftFrame);
  if (CopyAudio(l, compressor, !job.firstFrame, job.withAudio, 0, err) == AudioCopy::Failed) return PairResult::Failed;
  ++job.framesDone;
  return PairResult::Done;
}

}  // namespace

Status JoinVideos(VideoSlots& video, const FilterList& filters, ParamPool& pool, JoinJob& job) {
  job.end = JobEnd::Refused;
  job.framesDone = 0;
  job.running = FilterRunState{};
  Log("Taking video from existing open streams.\n");
  vPlayer& l = video.Player(0);
  vPlayer& r = video.Player(1);
  if (!l.IsOpen() || !r.IsOpen())
    return Refuse("You must have a separate left and right video file open to use this function.");
  JoinStarts(job.start, job.delay, job.leftStart, job.rightStart);
  if (job.output.empty()) {
    Host().ShowMessage("Please select an output filename.");
    return Status::Error("Please select an output filename.");
  }
  const bool stopAfter = job.stopAfter && job.stopCount >= 1;
  const VPlayerProps leftProps = l.GetVPlayerProps();
  const VPlayerProps rightProps = r.GetVPlayerProps();
  job.frameRate = leftProps.frameRate;
  job.frameCount = std::min(leftProps.lengthFrames, rightProps.lengthFrames);
  job.firstFrame = 1;
  if (job.leftStart >= job.frameCount || job.rightStart >= job.frameCount)
    return Refuse("Please check the start time. It is after the end of at least one of the video clips.");
  if (!PositionAt(l, job.leftStart, job.frameCount) || !PositionAt(r, job.rightStart, job.frameCount))
    return Refuse("No video found in source file. Process stopped.");

  VidCompressor compressor;
  char err[kVideoErrorSize] = {};
  job.processing = 1;
  WarnOfUnusableSound(l, job.withAudio);
  Host().ProgressStart("Converting video", job.frameCount, job.jobWindow);
  if (leftProps.frameRate != rightProps.frameRate)
    Host().ShowMessage("Warning: Frame rates of input files don't match. They will drift over time.");
  Image left, right, output;
  VideoFrame leftFrame;
  bool haveLeft = l.GetNextFrame(leftFrame);
  job.end = JobEnd::Finished;
  for (;;) {
    const PairResult step =
        ProcessPair(video, filters, pool, job, compressor, leftFrame, haveLeft, left, right, output, err);
    if (step == PairResult::OutOfFrames) break;
    if (step == PairResult::Failed) {
      job.end = JobEnd::Failed;
      break;
    }
    if (step == PairResult::Cancelled || Host().ProgressStep(job.framesDone) || job.cancel.Cancelled()) {
      job.end = JobEnd::Cancelled;
      break;
    }
    Log("Processing frame %ld of %ld\n", static_cast<long>(job.framesDone), static_cast<long>(job.frameCount));
    if (stopAfter && job.framesDone >= job.stopCount) {
      job.end = JobEnd::Stopped;
      break;
    }
  }
  std::string closeFailure;
  const bool closed = CloseOutput(compressor, job.end, closeFailure, job.output);
  job.processing = 0;
  Host().ProgressEnd();
  compressor.ReleaseEncoders();
  if (!closed) {
    job.end = JobEnd::Failed;
    ShowError(closeFailure.c_str());
    return Status::Error(closeFailure);
  }
  if (job.end == JobEnd::Failed) {
    ShowError(err);
    return Status::Error(Reason(err, "unable to write the output video"));
  }
  Host().ShowMessage("Done");
  if (job.firstFrame && job.end == JobEnd::Cancelled) return Status::Cancelled();
  if (job.firstFrame) return Status::Error("no pair of the two videos could be joined into this layout");
  return Status::Ok();
}

// --- steps shared with the jobs in other files ---------------------------------

void WarnIfSoundUnusable(vPlayer& source, bool withAudio) { WarnOfUnusableSound(source, withAudio); }

bool CreateJobOutput(VidCompressor& compressor, vPlayer& source, bool withAudio, const std::string& output,
                     int32_t encoderType, int32_t outputFormat, Image& picture, float frameRate, char* err) {
  return CreateOutput(compressor, SoundOf(source, withAudio), output, encoderType, outputFormat, picture, frameRate,
                      err);
}

bool WriteJobFrame(VidCompressor& compressor, const VideoFrame& source, const Image& picture, char* err) {
  return WriteFrame(compressor, source, picture, err);
}

bool CopyJobAudio(vPlayer& source, VidCompressor& compressor, bool outputOpen, bool withAudio, char* err) {
  return CopyAudio(source, compressor, outputOpen, withAudio, 0, err) != AudioCopy::Failed;
}

bool CloseJobOutput(VidCompressor& compressor, JobEnd end, std::string& failure, const std::string& output) {
  return CloseOutput(compressor, end, failure, output);
}

std::string JobErrorText(const char* err, const char* fallback) { return Reason(err, fallback); }

}  // namespace vist
