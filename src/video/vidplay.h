// The decoder family: vidPlayClass (what every decoder offers) and
// vidPlaySDL (a decoder that can play its sound through the program-wide
// sound queue).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "video/frames.h"

namespace vist {

class vidPlayClass {
 public:
  // Destroyed through the base by the slot that owns it, so the destructor
  // is virtual.
  virtual ~vidPlayClass() = default;

  // Which sample a consumer should take next; also stored in nextSample.
  virtual int WaitForNextSample(bool* audioAvailable, bool* videoAvailable);
  virtual void Close() {}
  virtual void AllowAllCodecs() {}
  virtual WaveFormat& GetAudioFormat(WaveFormat& format) = 0;
  // name is UTF-8; err is a 1000-byte buffer.
  virtual bool Open(const char* name, int32_t& lengthOut, const OpenOptions& options, char* err) = 0;
  virtual bool GetNextFrame(VideoFrame& out) = 0;
  virtual bool PlayNextFrame(VideoFrame** out, int32_t& advanced) = 0;
  // Points at the decoder's own audio block; true when it holds unread PCM.
  virtual bool GetAudioFrame(AudioFrame** out);
  virtual bool Start() = 0;
  virtual bool Stop() = 0;
  virtual bool Seek(int64_t frame) = 0;

  int32_t nextSample = SAMPLE_NONE;
  uint8_t hasAudio = 0;
  uint8_t isOpen = 0;
  int64_t frameDuration = 0;
  uint8_t audioFirst = 0;
  VideoFrame video;
  AudioFrame audio;
  float frameRate = 0;
  int32_t lengthFrames = 0;
  int32_t stereoFormat = 0;
};

// The program-wide byte queue of 16-bit PCM that the sound device drains.
// The playing thread appends, SDL's audio thread takes blocks; the mutex is
// the only thing they share.
class SoundQueue {
 public:
  static constexpr int kCapacity = 0x20000;

  // Empties the queue.
  void Reset();
  // Adds 16-bit PCM, keeping only what fits (logs the overflow).
  void Append(const uint8_t* data, int bytes);
  // Fills `out` with n bytes from the front, or with silence when fewer are
  // waiting (the waiting bytes then stay for a later call).
  void Fill(uint8_t* out, int n);
  int Fill() const;
  int Underflows() const;

 private:
  mutable std::mutex lock_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kCapacity);
  int fill_ = 0;
  int underflowCount_ = 0;
};

// The one queue of the program.
SoundQueue& ProgramSoundQueue();

class vidPlaySDL : public vidPlayClass {
 public:
  vidPlaySDL();
  ~vidPlaySDL() override;

  // Opens the sound device for 16-bit output at the given rate and channel
  // count; incoming PCM is `bits` wide. The device starts paused.
  bool StartAudio(int channels, int rate, int bits);
  bool Stop() override;
  // Queues decoded PCM for playing (ignored when the sound is not open or
  // the audio goes to the caller).
  void Append(const uint8_t* data, int bytes);

  uint8_t audioOpen = 0;
  int32_t sinkBits = 16;
  uint8_t audioToCaller = 0;
  int32_t sinkRate = 0;
  int32_t sinkChannels = 0;

 private:
  std::vector<uint8_t> converted_;
};

}  // namespace vist
