#include "video/vidplay.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/log.h"
#include "video/pcm.h"

namespace vist {

// --- vidPlayClass ---------------------------------------------------------------

int vidPlayClass::WaitForNextSample(bool* audioAvailable, bool* videoAvailable) {
  if (videoAvailable != nullptr) *videoAvailable = true;
  if (audioAvailable != nullptr && hasAudio == 1) *audioAvailable = audio.consumed == 0;
  if (hasAudio == 0) {
    nextSample = SAMPLE_VIDEO;
  } else if (audioFirst == 1) {
    nextSample = audio.consumed == 1 ? SAMPLE_VIDEO : SAMPLE_AUDIO;
  } else {
    Log("Audio stamp: %ld. Video Stamp: %ld\n", static_cast<long>(static_cast<int32_t>(audio.startTime)),
        static_cast<long>(static_cast<int32_t>(video.startTime)));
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
  std::lock_guard<std::mutex> g(lock_);
  fill_ = 0;
}

void SoundQueue::Append(const uint8_t* data, int bytes) {
  if (data == nullptr || bytes <= 0) return;
  std::lock_guard<std::mutex> g(lock_);
  if (fill_ + bytes > kCapacity) {
    Log("Buffer overflow: current %ld, new %ld (bytes). vidPlaySDL::Append\n", static_cast<long>(fill_),
        static_cast<long>(bytes));
    bytes = kCapacity - fill_;
  }
  memcpy(buffer_.data() + fill_, data, static_cast<size_t>(bytes));
  fill_ += bytes;
}

void SoundQueue::Fill(uint8_t* out, int n) {
  std::lock_guard<std::mutex> g(lock_);
  if (fill_ < n) {
    Log("Audio buffer underflow. Len: %d, Buffer: %d, Event: %d\n", n, fill_, underflowCount_);
    memset(out, 0, static_cast<size_t>(n));
    ++underflowCount_;
    return;
  }
  memcpy(out, buffer_.data(), static_cast<size_t>(n));
  fill_ -= n;
  memmove(buffer_.data(), buffer_.data() + n, static_cast<size_t>(fill_));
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

void FillCallback(void* /*userdata*/, Uint8* stream, int len) { ProgramSoundQueue().Fill(stream, len); }

std::once_flag g_sdlInit;

}  // namespace

vidPlaySDL::vidPlaySDL() {
  ProgramSoundQueue().Reset();
  std::call_once(g_sdlInit, [] {
    // SIGINT and SIGTERM stay the program's: SDL would turn them into a quit
    // event that nothing reads, and the program could then not be stopped.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO) != 0) Log("Could not initialize SDL - %s\n", SDL_GetError());
  });
}

vidPlaySDL::~vidPlaySDL() {
  if (audioOpen) SDL_CloseAudio();
}

bool vidPlaySDL::StartAudio(int channels, int rate, int bits) {
  sinkBits = bits;
  if (channels == 0) {
    Log("Asked to open SDL instance with no audio channels. vidPlaySDL::StartAudio.\n");
    return audioOpen != 0;
  }
  // One device serves the program; a second start replaces the first.
  if (audioOpen) {
    SDL_CloseAudio();
    audioOpen = 0;
  }
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16LSB;
  want.channels = static_cast<Uint8>(channels);
  want.samples = 4096;
  want.callback = FillCallback;
  // Without an "obtained" record SDL guarantees the requested format and
  // converts for the hardware itself, so the queue always holds 16-bit PCM.
  bool ok = SDL_OpenAudio(&want, nullptr) == 0;
  if (!ok) {
    Log("SDL_OpenAudio: %s\n", SDL_GetError());
  } else {
    sinkRate = want.freq;
    sinkChannels = want.channels;
    Log("SDL opened. Sample rate: %d. Channels: %d. Bits: %d\n", want.freq, want.channels, sinkBits);
  }
  Log("Audio opened.\n");
  audioOpen = audioOpen || ok;
  ProgramSoundQueue().Reset();
  return audioOpen != 0;
}

bool vidPlaySDL::Stop() {
  if (audioOpen) SDL_CloseAudio();
  audioOpen = 0;
  return true;
}

void vidPlaySDL::Append(const uint8_t* data, int bytes) {
  if (audioOpen == 0 || audioToCaller == 1) return;
  ConvertTo16Bit(data, bytes, sinkBits, converted_);
  ProgramSoundQueue().Append(converted_.data(), static_cast<int>(converted_.size()));
  SDL_PauseAudio(0);
}

}  // namespace vist
