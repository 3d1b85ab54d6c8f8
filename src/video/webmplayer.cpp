#include "video/webmplayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/log.h"
#include "video/pcm.h"

namespace vist {

namespace {

// What the playing loop keeps queued for the sound device.
constexpr int kSinkTarget = 65536;
// The longest error text taken from the library.
constexpr int32_t kMaxErrorText = 4096;

template <typename T>
void Bind(const DynLib& lib, const char* name, T& entry) {
  entry = reinterpret_cast<T>(lib.Symbol(name));
}

}  // namespace

bool VireodecBinding::Complete() const {
  return OpenVideo && FreeVideo && SetDiscardAudio && GetDiscardAudio && SeekToTime && SeekToFrame && GetPlayTime &&
         GetFrameIndex && GrabVideoFrame && GrabAudioData && GetErrorMessage;
}

vidPlayWebm::vidPlayWebm() {
  Bind();
  Log("Webm decoder library initalised\n");
}

vidPlayWebm::vidPlayWebm(const VireodecBinding& binding)
    : api_(binding) {
  Log("Webm decoder library initalised\n");
}

vidPlayWebm::~vidPlayWebm() { Close(); }

void vidPlayWebm::Bind() {
  if (!library_.Load("Vireodec.dll")) {
    Log("No webm decoder library. (%s)\n", library_.Error().c_str());
    return;
  }
  vist::Bind(library_, "OpenVideo", api_.OpenVideo);
  vist::Bind(library_, "FreeVideo", api_.FreeVideo);
  vist::Bind(library_, "SetDiscardAudio", api_.SetDiscardAudio);
  vist::Bind(library_, "GetDiscardAudio", api_.GetDiscardAudio);
  vist::Bind(library_, "SeekToTime", api_.SeekToTime);
  vist::Bind(library_, "SeekToFrame", api_.SeekToFrame);
  vist::Bind(library_, "GetPlayTime", api_.GetPlayTime);
  vist::Bind(library_, "GetFrameIndex", api_.GetFrameIndex);
  vist::Bind(library_, "GrabVideoFrame", api_.GrabVideoFrame);
  vist::Bind(library_, "GrabAudioData", api_.GrabAudioData);
  vist::Bind(library_, "GetErrorMessage", api_.GetErrorMessage);
  if (!api_.Complete()) {
    // A library that lacks a call is no library: nothing of it is used.
    Log("No webm decoder library. (%s lacks entry points)\n", DynLib::LinuxName("Vireodec.dll").c_str());
    api_ = VireodecBinding{};
    library_.Unload();
  }
}

std::string vidPlayWebm::LibraryError() {
  if (api_.GetErrorMessage == nullptr) return "";
  int32_t length = 0;
  api_.GetErrorMessage(nullptr, &length);
  Log("Got error message length %d\n", length);
  length = std::clamp<int32_t>(length, 0, kMaxErrorText);
  if (length <= 0) return "";
  std::string text(static_cast<size_t>(length) + 1, '\0');
  int32_t got = length + 1;
  if (api_.GetErrorMessage(text.data(), &got) != 0) return "";
  text.resize(strnlen(text.data(), text.size()));
  Log("%s\n", text.c_str());
  return text;
}

int64_t vidPlayWebm::FrameMs(int64_t k) const {
  return frameRate > 0 ? std::llround(static_cast<double>(k) * 1000.0 / frameRate) : 0;
}

int64_t vidPlayWebm::SoundMs(int64_t bytes) const {
  return bytesPerSecond_ > 0 ? std::llround(static_cast<double>(bytes) * 1000.0 / bytesPerSecond_) : 0;
}

int32_t vidPlayWebm::AudioBlockCapacity() const {
  if (info.audioChannels <= 0 || info.audioSampleRate <= 0 || info.frameRate <= 0) return 0;
  const int frameMs = static_cast<int>(1000 / info.frameRate);
  const int bytes =
      static_cast<int>(frameMs * static_cast<double>(info.audioSampleRate) * info.audioChannels * 2 * (1.0 / 300.0));
  // Never less than a few whole samples, whatever the rates.
  return std::max(bytes & ~31, 32 * info.audioChannels);
}

void vidPlayWebm::Close() {
  if (handle != nullptr && api_.FreeVideo != nullptr) api_.FreeVideo(handle);
  handle = nullptr;
  picture_ = {};
  block_ = {};
  scratch_ = {};
  video.data = nullptr;
  video.dataSize = 0;
  audio.data = nullptr;
  audio.capacity = audio.used = 0;
  audio.consumed = 1;
  lengthFrames = 0;
  frameRate = 0;
  isOpen = 0;
  hasAudio = 0;
  nextSample = SAMPLE_NONE;
  bytesPerSecond_ = 0;
}

WaveFormat& vidPlayWebm::GetAudioFormat(WaveFormat& format) {
  format = WaveFormat{};
  if (hasAudio) {
    const int rate = static_cast<int>(info.audioSampleRate);
    format.channels = static_cast<uint16_t>(info.audioChannels);
    format.samplesPerSec = static_cast<uint32_t>(rate);
    format.avgBytesPerSec = static_cast<uint32_t>(info.audioChannels * rate * 2);
    format.blockAlign = static_cast<uint16_t>(info.audioChannels * 2);
    format.bitsPerSample = 16;
  }
  return format;
}

bool vidPlayWebm::Open(const char* name, int32_t& lengthOut, const OpenOptions& options, char* err) {
  if (isOpen) Close();
  audioFirst = 0;
  lengthOut = 0;
  if (!Available()) {
    VideoError(err, "No webm decoder library.");
    return false;
  }
  info = VireoStreamInfo{};
  if (api_.OpenVideo(&handle, name, &info) != 0 || handle == nullptr) {
    handle = nullptr;
    const std::string text = LibraryError();
    VideoError(err, "%s", text.empty() ? "The WebM decoder could not open the file." : text.c_str());
    isOpen = 0;
    return false;
  }
  // The library is not ours to trust: a stream it describes impossibly is
  // refused before any buffer is sized by it.
  const int64_t pictureBytes = static_cast<int64_t>(info.width) * info.height * 3;
  if (info.width <= 0 || info.height <= 0 || pictureBytes > INT32_MAX || !std::isfinite(info.frameRate) ||
      info.frameRate <= 0 || info.frameRate > 1000 || info.audioChannels < 0 || info.audioChannels > 64 ||
      !std::isfinite(info.audioSampleRate) || info.audioSampleRate < 0 || info.audioSampleRate > 1e6 ||
      !std::isfinite(info.duration) || info.duration < 0) {
    VideoError(err, "The WebM decoder described the file impossibly (%dx%d at %g fps).", info.width, info.height,
               static_cast<double>(info.frameRate));
    Close();
    return false;
  }

  frameRate = info.frameRate;
  // A tenth of a frame of slack: the length is a float product, and a
  // duration of exactly n frames must not become n - 1.
  lengthFrames = static_cast<int32_t>(
      std::min<double>(std::floor(static_cast<double>(info.duration) * info.frameRate + 0.1), INT32_MAX));
  lengthOut = lengthFrames;
  char text[kVideoErrorSize];
  snprintf(text, sizeof text,
           "Successfully opened video file. Framerate %f, Dims %ldx%ld, Audio Channels %d, Audio Freq %f\n",
           static_cast<double>(info.frameRate), static_cast<long>(info.width), static_cast<long>(info.height),
           info.audioChannels, static_cast<double>(info.audioSampleRate));
  if (err != nullptr) snprintf(err, kVideoErrorSize, "%s", text);

  picture_.assign(static_cast<size_t>(pictureBytes), 0);
  video = VideoFrame{};
  video.data = picture_.data();
  video.dataSize = static_cast<int32_t>(pictureBytes);
  video.bitsPerPixel = 24;
  video.width = info.width;
  video.height = info.height;
  // Square pixels: the library hands out pictures at their shown size. (The
  // height-to-width ratio here would have a portrait video widened into a
  // square by the frame-to-image conversion.)
  video.pixelAspect = 1.0f;
  video.swapRedBlue = video.flipVertical = 0;
  frameDuration = static_cast<int64_t>(static_cast<int>(1000 / info.frameRate));
  pictureIndex_ = 0;

  bytesPerSecond_ = static_cast<int32_t>(info.audioSampleRate) * 2 * info.audioChannels;
  const int32_t capacity = AudioBlockCapacity();
  Log("Initialised input audio buffer size %d\n", capacity);
  block_.assign(static_cast<size_t>(capacity), 0);
  audio = AudioFrame{};
  audio.data = block_.data();
  audio.capacity = capacity;
  soundBaseMs_ = soundBytes_ = 0;
  soundEnded_ = false;

  audioToCaller = options.audioToCaller;
  playAudioToSink = options.audioToCaller == 0 ? 1 : 0;
  hasAudio = 1;
  api_.SetDiscardAudio(handle, 0);
  if (bytesPerSecond_ == 0) hasAudio = 0;
  isOpen = 1;
  Log("%s", text);
  return true;
}

bool vidPlayWebm::VideoStep(int skip, VideoFrame* copy) {
  if (!isOpen) return false;
  if (skip < 0) {
    Log("Requested negative frameskip. Changing to 0. PlayNextFrame()\n");
    skip = 0;
  }
  int32_t bytes = video.dataSize;
  float ms = static_cast<float>(skip) * (1000.0f / frameRate);
  const int rc = api_.GrabVideoFrame(handle, picture_.data(), &bytes, &ms);
  if (rc == 0 && bytes == 0) {
    Log("Video library reports no more frames [bufferLen = 0]\n");
    return false;
  }
  if (rc != 0 || bytes != video.dataSize) {
    LibraryError();
    return false;
  }
  int64_t time = 0, index = 0;
  api_.GetPlayTime(handle, &time);
  api_.GetFrameIndex(handle, &index);
  Log("Frame (%ld) loaded with Timecode %ld. PlayNextFrame()\n", static_cast<long>(index), static_cast<long>(time));
  // Times come from the picture's place on the time line rather than from
  // adding whole-millisecond frame durations, which at 29.97 frames per
  // second would fall behind the sound by a second every 90 seconds.
  pictureIndex_ += skip;
  video.startTime = FrameMs(pictureIndex_);
  ++pictureIndex_;
  video.endTime = FrameMs(pictureIndex_);
  video.startValid = video.endValid = 1;
  video.consumed = 0;
  if (copy != nullptr) *copy = video;
  return true;
}

bool vidPlayWebm::AudioStep(int skip, AudioFrame** out) {
  if (out != nullptr) *out = &audio;
  if (!isOpen || !hasAudio) return false;
  if (skip < 0) {
    Log("Requested negative frameskip. Changing to 0. PlayNextAudioFrame()\n");
    skip = 0;
  }
  int32_t bytes = audio.capacity;
  float ms = static_cast<float>(skip) * (1000.0f / frameRate);
  const int rc = api_.GrabAudioData(handle, block_.data(), &bytes, &ms);
  if (rc != 0) {
    LibraryError();
    audio.used = 0;
    return false;
  }
  // The library skipped that much sound before the block.
  soundBytes_ +=
      std::llround(static_cast<double>(ms) * static_cast<int>(info.audioSampleRate) / 1000.0) * 2 * info.audioChannels;
  if (bytes <= 0 || bytes > audio.capacity) {
    Log("*** Error: Audio frame of size 0 returned. WebM::PlayNextAudioFrame\n");
    // The sound has ended: from now on the pictures always come first, so
    // a consumer never waits for sound that will not come.
    audio.used = 0;
    audio.consumed = 1;
    audio.startTime = INT64_MAX;
    soundEnded_ = true;
    return false;
  }
  audio.startTime = soundBaseMs_ + SoundMs(soundBytes_);
  audio.startValid = 1;
  soundBytes_ += bytes;
  audio.endTime = soundBaseMs_ + SoundMs(soundBytes_);
  audio.endValid = 1;
  Log("Audio duration %ld. VidPlayerWebm::PlayNextAudioFrame\n", static_cast<long>(audio.endTime - audio.startTime));
  audio.data = block_.data();
  audio.used = bytes;
  audio.consumed = 0;
  return true;
}

bool vidPlayWebm::GetNextFrame(VideoFrame& out) { return VideoStep(0, &out); }

bool vidPlayWebm::GetAudioFrame(AudioFrame** out) { return AudioStep(0, out); }

void vidPlayWebm::FeedSink(uint32_t elapsed) {
  Log("ms req: %ld\n", static_cast<long>(elapsed));
  if (!hasAudio || !playAudioToSink || soundEnded_) return;
  const int request = std::max(kSinkTarget, SoundTarget()) - ProgramSoundQueue().Fill();
  if (request <= 0) return;
  scratch_.resize(static_cast<size_t>(request));
  int32_t bytes = request;
  float ms = 0;
  if (api_.GrabAudioData(handle, scratch_.data(), &bytes, &ms) != 0) {
    Log("Failed to read audio data.\n");
    return;
  }
  if (bytes <= 0 || bytes > request) {
    Log("Couldn't get any audio data.\n");
    return;
  }
  soundBytes_ += bytes;
  Append(scratch_.data(), bytes);
}

bool vidPlayWebm::PlayNextFrame(VideoFrame** out, int32_t& advanced) {
  const int skip = PaceNextPicture(frameRate > 0 ? 1000.0 / frameRate : 0.0);
  if (skip > 0) Log("Frameskip active: %ld\n", static_cast<long>(skip));
  if (!VideoStep(skip, nullptr)) return false;
  KeepSoundFed();
  if (out != nullptr) *out = &video;
  advanced = skip + 1;
  return true;
}

void vidPlayWebm::FeedSound() { FeedSink(0); }

bool vidPlayWebm::SoundFinished() const { return !hasAudio || !playAudioToSink || soundEnded_; }

bool vidPlayWebm::Start() {
  ResetPacing();
  return StartAudio(hasAudio ? info.audioChannels : 0, static_cast<int>(info.audioSampleRate), 16);
}

bool vidPlayWebm::Seek(int64_t frame) {
  if (!isOpen) return false;
  if (frame < 0) frame = 0;
  // The library lands on a key frame; where that is after the frame asked
  // for, ask again ten frames earlier, and so on.
  int64_t request = frame, reached = 0;
  for (;;) {
    if (api_.SeekToFrame(handle, request, 1, &reached) != 0) {
      LibraryError();
      return false;
    }
    int64_t current = 0;
    api_.GetFrameIndex(handle, &current);
    Log("Seeking in file for frame %ld found %ld, reports current frame %ld\n", static_cast<long>(request),
        static_cast<long>(reached), static_cast<long>(current));
    if (reached <= frame) break;
    if (request == 0) {
      Log("The WebM decoder cannot land at or before frame %ld.\n", static_cast<long>(frame));
      return false;
    }
    request = std::max<int64_t>(0, request - 10);
  }
  // The next picture is `reached`; the pictures up to the one before the
  // frame asked for are read and dropped, so that the frame itself comes
  // next. (Landing right before it still takes that one picture.)
  pictureIndex_ = reached;
  const int64_t jump = frame - reached - 1;
  if (jump >= 0) {
    Log("Executing jump of %ld frames.\n", static_cast<long>(jump));
    VideoStep(static_cast<int>(std::min<int64_t>(jump, INT32_MAX)), nullptr);
    if (hasAudio) {
      // The sound moves on by as much, without any of it being handed out.
      int32_t none = 0;
      float ms = static_cast<float>(frame - reached) * (1000.0f / frameRate);
      if (api_.GrabAudioData(handle, block_.data(), &none, &ms) != 0) LibraryError();
    }
  }
  pictureIndex_ = frame;
  video.startTime = FrameMs(frame);
  video.consumed = 1;
  soundBaseMs_ = FrameMs(frame);
  soundBytes_ = 0;
  soundEnded_ = false;
  audio.startTime = soundBaseMs_;
  audio.used = 0;
  audio.consumed = 1;
  return true;
}

}  // namespace vist
