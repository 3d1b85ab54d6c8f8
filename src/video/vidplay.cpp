/*
 * Decides which sample a consumer takes next, plays decoded sound and paces pictures to it. A
 * player appends PCM to the one program-wide queue, and the device's callback drains it in blocks
 * while noting when each was taken. Those notes give the position in the sound, which PlayClockMs
 * uses as its time, falling back to the wall clock when the sound stops moving. PaceNextPicture
 * waits on that time and feeds the queue during the wait. StartAudio has to come before Append,
 * which drops everything while no device is open.
 */
#include "video/vidplay.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/clock.h"
#include "platform/log.h"
#include "video/pcm.h"

namespace vist {

// --- vidPlayClass ---------------------------------------------------------------

int vidPlayClass::WaitForNextSample(bool* audioAvailable, bool* videoAvailable) {
  if (videoAvailable != nullptr) *videoAvailable = true;
  // Left untouched when there is no sound, so the caller must set its flag beforehand.
  if (audioAvailable != nullptr && hasAudio == 1) *audioAvailable = audio.consumed == 0;
  if (hasAudio == 0) {
    nextSample = SAMPLE_VIDEO;
  } else if (audioFirst == 1) {
    // With audioFirst set the stamps are ignored: the sound block goes first until it is consumed,
    // then the picture.
    nextSample = audio.consumed == 1 ? SAMPLE_VIDEO : SAMPLE_AUDIO;
  } else {
    Log("Audio stamp: %ld. Video Stamp: %ld\n", static_cast<long>(static_cast<int32_t>(audio.startTime)),
        static_cast<long>(static_cast<int32_t>(video.startTime)));
    // On equal stamps the picture goes first.
    nextSample = audio.startTime < video.startTime ? SAMPLE_AUDIO : SAMPLE_VIDEO;
  }
  return nextSample;
}

bool vidPlayClass::GetAudioFrame(AudioFrame** out) {
  if (out != nullptr) *out = &audio;
  return audio.consumed == 0;
}

// --- the sound queue ------------------------------------------------------------

void SoundQueue::Reset() {
  // The underflow count is kept, so it runs over the whole life of the queue.
  std::lock_guard<std::mutex> g(lock_);
  fill_ = 0;
  takenBefore_ = 0;
  latestBlock_ = 0;
  latestAt_ = 0;
}

void SoundQueue::Append(const uint8_t* data, int bytes) {
  if (data == nullptr || bytes <= 0) return;
  std::lock_guard<std::mutex> g(lock_);
  if (fill_ + bytes > kCapacity) {
    Log("Buffer overflow: current %ld, new %ld (bytes). vidPlaySDL::Append\n", static_cast<long>(fill_),
        static_cast<long>(bytes));
    // With 130000 bytes waiting and 2000 new ones, the first 1072 are kept and the rest dropped.
    bytes = kCapacity - fill_;
  }
  memcpy(buffer_.data() + fill_, data, static_cast<size_t>(bytes));
  fill_ += bytes;
}

void SoundQueue::Fill(uint8_t* out, int n) { Fill(out, n, NowMs()); }

void SoundQueue::Fill(uint8_t* out, int n, int64_t nowMs) {
  std::lock_guard<std::mutex> g(lock_);
  // The device asking again means the previous block is done, so it now counts in full. An
  // underflow then sets the latest block to 0 bytes, which keeps the silence out of the position.
  takenBefore_ += latestBlock_;
  latestAt_ = nowMs;
  if (fill_ < n) {
    Log("Audio buffer underflow. Len: %d, Buffer: %d, Event: %d\n", n, fill_, underflowCount_);
    memset(out, 0, static_cast<size_t>(n));
    ++underflowCount_;
    latestBlock_ = 0;
    return;
  }
  memcpy(out, buffer_.data(), static_cast<size_t>(n));
  fill_ -= n;
  memmove(buffer_.data(), buffer_.data() + n, static_cast<size_t>(fill_));
  latestBlock_ = n;
}

double SoundQueue::PlayedMs(int64_t nowMs, int bytesPerSecond) const {
  if (bytesPerSecond <= 0) return 0;
  std::lock_guard<std::mutex> g(lock_);
  const double msPerByte = 1000.0 / bytesPerSecond;
  // The clamp stops the position at the end of the latest block until another is taken. At 176400
  // bytes a second, with 16384 bytes taken before and the latest 16384-byte block taken 50 ms ago,
  // the position is 92.9 + 50 = 142.9 ms.
  const double into = std::clamp(static_cast<double>(nowMs - latestAt_), 0.0, latestBlock_ * msPerByte);
  return static_cast<double>(takenBefore_) * msPerByte + into;
}

int SoundQueue::Fill() const {
  std::lock_guard<std::mutex> g(lock_);
  return fill_;
}

int SoundQueue::Underflows() const {
  std::lock_guard<std::mutex> g(lock_);
  return underflowCount_;
}

SoundQueue& ProgramSoundQueue() {
  static SoundQueue queue;
  return queue;
}

// --- vidPlaySDL -------------------------------------------------------------------

namespace {

void FillCallback(void* /*userdata*/, Uint8* stream, int len) { ProgramSoundQueue().Fill(stream, len, NowMs()); }

std::once_flag g_sdlInit;

class SdlDevice final : public SoundDevice {
 public:
  bool Open(int& rate, int& channels, int blockFrames, std::string& error) override {
    // One device serves the program; a second open replaces the first.
    Close();
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(channels);
    want.samples = static_cast<Uint16>(blockFrames);
    want.callback = FillCallback;
    // Without an "obtained" record SDL guarantees the requested format and
    // converts for the hardware itself, so the queue always holds 16-bit PCM.
    if (SDL_OpenAudio(&want, nullptr) != 0) {
      error = SDL_GetError();
      return false;
    }
    open_ = true;
    // With no "obtained" record, these are the values asked for.
    rate = want.freq;
    channels = want.channels;
    return true;
  }
  void Resume() override {
    if (open_) SDL_PauseAudio(0);
  }
  void Close() override {
    if (open_) SDL_CloseAudio();
    open_ = false;
  }
  int64_t ClockMs() override { return NowMs(); }

 private:
  bool open_ = false;
};

}  // namespace

SoundDevice& SdlSoundDevice() {
  static SdlDevice device;
  return device;
}

vidPlaySDL::vidPlaySDL() : clockMs([] { return static_cast<uint32_t>(NowMs()); }), sleepMs([](int ms) { SleepMs(ms); }) {
  ProgramSoundQueue().Reset();
  // SDL is initialised once per program, however many players are made.
  std::call_once(g_sdlInit, [] {
    // SIGINT and SIGTERM stay the program's: SDL would turn them into a quit
    // event that nothing reads, and the program could then not be stopped.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO) != 0) Log("Could not initialize SDL - %s\n", SDL_GetError());
  });
}

// A replaced device must outlive the player, since it is closed here.
vidPlaySDL::~vidPlaySDL() {
  if (audioOpen) (device != nullptr ? *device : SdlSoundDevice()).Close();
}

bool vidPlaySDL::StartAudio(int channels, int rate, int bits) {
  sinkBits = bits;
  soundRunning_ = false;
  tailPadded_ = false;
  // No channels leaves a device that is already open as it was and reports its state.
  if (channels == 0) {
    Log("Asked to open SDL instance with no audio channels. vidPlaySDL::StartAudio.\n");
    return audioOpen != 0;
  }
  SoundDevice& out = device != nullptr ? *device : SdlSoundDevice();
  // Clearing audioOpen here makes the result below depend on the new open alone.
  if (audioOpen) {
    out.Close();
    audioOpen = 0;
  }
  int grantedRate = rate, grantedChannels = channels;
  std::string why;
  const bool ok = out.Open(grantedRate, grantedChannels, kBlockFrames, why);
  if (!ok) {
    Log("SDL_OpenAudio: %s\n", why.c_str());
  } else {
    sinkRate = grantedRate;
    sinkChannels = grantedChannels;
    Log("SDL opened. Sample rate: %d. Channels: %d. Bits: %d\n", grantedRate, grantedChannels, sinkBits);
  }
  Log("Audio opened.\n");
  audioOpen = audioOpen || ok;
  // The device is still paused, so emptying the queue loses nothing being played and starts the
  // position at 0.
  ProgramSoundQueue().Reset();
  return audioOpen != 0;
}

bool vidPlaySDL::Stop() {
  if (audioOpen) (device != nullptr ? *device : SdlSoundDevice()).Close();
  audioOpen = 0;
  soundRunning_ = false;
  return true;
}

void vidPlaySDL::Append(const uint8_t* data, int bytes) {
  if (audioOpen == 0 || audioToCaller == 1) return;
  ConvertTo16Bit(data, bytes, sinkBits, converted_);
  ProgramSoundQueue().Append(converted_.data(), static_cast<int>(converted_.size()));
}

int vidPlaySDL::SoundTarget() const {
  const int block = kBlockFrames * std::max(1, static_cast<int>(sinkChannels)) * 2;
  // In stereo a block is 16384 bytes and the target 49152. With six channels three blocks would be
  // 147456, so the limit of 98304 applies, which leaves 32768 bytes free for the next packet.
  return std::min(3 * block, SoundQueue::kCapacity - 32768);
}

void vidPlaySDL::KeepSoundFed() {
  if (audioOpen == 0 || audioToCaller == 1) return;
  // Feeding comes first, so that the checks below see the source and the queue as they now stand.
  FeedSound();
  if (SoundFinished() && !tailPadded_) {
    // The device only takes whole blocks: the end of the sound is padded
    // with silence to one, or it would never be heard.
    tailPadded_ = true;
    const int block = kBlockFrames * std::max(1, static_cast<int>(sinkChannels)) * 2;
    // In stereo, 20000 waiting bytes leave a part of 3616, and 12768 bytes of silence make two
    // whole blocks. tailPadded_ keeps this to once per StartAudio.
    const int part = ProgramSoundQueue().Fill() % block;
    if (part != 0) {
      const std::vector<uint8_t> silence(static_cast<size_t>(block - part), 0);
      ProgramSoundQueue().Append(silence.data(), static_cast<int>(silence.size()));
    }
  }
  if (!soundRunning_ && (ProgramSoundQueue().Fill() >= SoundTarget() || SoundFinished())) {
    (device != nullptr ? *device : SdlSoundDevice()).Resume();
    soundRunning_ = true;
  }
}

int64_t vidPlaySDL::WallMs() {
  const uint32_t raw = clockMs();
  // The signed 32-bit difference carries the count over a wrap of the clock: from 0xFFFFFFF0 to
  // 0x10 adds 32 ms. It holds while readings are less than about 24 days apart.
  wall_ += static_cast<int32_t>(raw - lastRaw_);
  lastRaw_ = raw;
  return wall_;
}

void vidPlaySDL::ResetPacing() { pacing_ = false; }

double vidPlaySDL::PlayClockMs() {
  const int64_t wall = WallMs();
  if (soundRunning_ && audioOpen && sinkRate > 0 && sinkChannels > 0) {
    const int bytesPerSecond = sinkRate * sinkChannels * 2;
    const double sound =
        ProgramSoundQueue().PlayedMs((device != nullptr ? *device : SdlSoundDevice()).ClockMs(), bytesPerSecond);
    if (sound > lastSound_) {
      lastSound_ = sound;
      lastSoundWall_ = wall;
      // Rebased at each advance, so that the wall clock continues from this position if the sound
      // stops.
      wallBase_ = static_cast<double>(wall) - sound;
      return sound;
    }
    // The sound stands still between two blocks, or while the queue runs
    // dry and is fed again. Once it has nothing more to play (or the device
    // stopped taking blocks) the pace goes back to the wall clock, carrying
    // on from where the sound last moved.
    const double blockMs = 1000.0 * kBlockFrames / sinkRate;
    const bool exhausted = SoundFinished() && ProgramSoundQueue().Fill() < kBlockFrames * sinkChannels * 2;
    // At 44100 Hz a block lasts 92.9 ms, so a standstill is accepted for about 236 ms before the
    // wall clock takes over.
    if (!exhausted && static_cast<double>(wall - lastSoundWall_) <= 2 * blockMs + 50) return sound;
  }
  return static_cast<double>(wall) - wallBase_;
}

int vidPlaySDL::PaceNextPicture(double frameMs) {
  if (!pacing_) {
    pacing_ = true;
    handed_ = 1;
    // Below any real position, so even a first reading of 0 counts as an advance and sets the wall
    // base.
    lastSound_ = -1;
    lastSoundWall_ = WallMs();
    wallBase_ = static_cast<double>(lastSoundWall_);
    return 0;
  }
  const double due = static_cast<double>(handed_) * frameMs;
  double now = PlayClockMs();
  while (now < due) {
    // Sound must be fed inside the wait, or the queue could run dry during a long one.
    KeepSoundFed();
    sleepMs(1);
    now = PlayClockMs();
  }
  // Due times are multiples of frameMs from the start, so rounding and oversleeping do not add up.
  // With 40 ms pictures, handed_ at 3 and the clock at 205, the picture was due at 120: floor(85 /
  // 40) = 2 are passed over, handed_ becomes 6 and the next is due at 240.
  const int late = frameMs > 0 ? static_cast<int>(std::floor((now - due) / frameMs)) : 0;
  handed_ += late + 1;
  return late;
}

}  // namespace vist
