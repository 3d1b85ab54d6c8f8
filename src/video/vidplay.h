// The decoder family: vidPlayClass (what every decoder offers) and
// vidPlaySDL (a decoder that can play its sound through the program-wide
// sound queue).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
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
  // waiting (the waiting bytes then stay for a later call). `nowMs` is when
  // the device takes the block, on the clock PlayedMs is later asked with.
  void Fill(uint8_t* out, int n, int64_t nowMs);
  void Fill(uint8_t* out, int n);
  int Fill() const;
  int Underflows() const;
  // Milliseconds of queued sound the device has played since the last Reset,
  // at `nowMs`, for `bytesPerSecond` of 16-bit PCM: every block taken before
  // the latest, and of the latest as much as the time since it was taken
  // covers. Silence played for an underflow does not count, so this is the
  // position in the sound that was queued, not the time the device ran.
  double PlayedMs(int64_t nowMs, int bytesPerSecond) const;

 private:
  mutable std::mutex lock_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kCapacity);
  int fill_ = 0;
  int underflowCount_ = 0;
  int64_t takenBefore_ = 0;  // bytes of the blocks before the latest
  int latestBlock_ = 0;      // bytes of the latest block (0: silence, or none yet)
  int64_t latestAt_ = 0;     // when the latest block was taken
};

// The sound output device that drains the program's sound queue: SDL's
// audio device, or a stand-in that takes blocks on a clock of its own.
class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  // Opens for signed 16-bit little-endian output, asking for `blockFrames`
  // sample frames per block. The device starts paused. The rate and channels
  // granted are written back.
  virtual bool Open(int& rate, int& channels, int blockFrames, std::string& error) = 0;
  // Starts taking blocks from the queue.
  virtual void Resume() = 0;
  virtual void Close() = 0;
  // The clock the device stamps the blocks it takes with (SoundQueue::Fill).
  virtual int64_t ClockMs() = 0;
};

// The SDL audio device (one per program).
SoundDevice& SdlSoundDevice();

// The one queue of the program.
SoundQueue& ProgramSoundQueue();

class vidPlaySDL : public vidPlayClass {
 public:
  static constexpr int kBlockFrames = 4096;  // sample frames per device block

  vidPlaySDL();
  ~vidPlaySDL() override;

  // Opens the sound device for 16-bit output at the given rate and channel
  // count; incoming PCM is `bits` wide. The device starts paused and is
  // resumed once enough sound waits (see KeepSoundFed).
  bool StartAudio(int channels, int rate, int bits);
  bool Stop() override;
  // Queues decoded PCM for playing (ignored when the sound is not open or
  // the audio goes to the caller).
  void Append(const uint8_t* data, int bytes);

  // The clock real-time pictures are paced by and its sleep; replaceable so
  // that pacing can be exercised without waiting in real time.
  std::function<uint32_t()> clockMs;
  std::function<void(int)> sleepMs;
  // The device the sound goes to; null: SDL's.
  SoundDevice* device = nullptr;

  uint8_t audioOpen = 0;
  int32_t sinkBits = 16;
  uint8_t audioToCaller = 0;
  int32_t sinkRate = 0;
  int32_t sinkChannels = 0;

 protected:
  // Real-time pacing. Picture k after Start is due k x frameMs after the
  // first; while the sound plays the time is the position in the sound
  // played (so the pictures follow the sound device), otherwise a wall clock
  // that carries on from where the sound left it. Waits until the next
  // picture is due (keeping the sound fed meanwhile) and answers how many
  // pictures to pass over because their time has gone.
  int PaceNextPicture(double frameMs);
  // Forgets the pacing; the next picture is the first and never waits.
  void ResetPacing();
  // Tops the sound queue up from the source; the base has no source.
  virtual void FeedSound() {}
  // Whether the source has no more sound to give.
  virtual bool SoundFinished() const { return true; }
  // FeedSound, then resumes the device once the queue holds its target (or
  // the source has no more).
  void KeepSoundFed();
  // Bytes the queue should hold while playing: three device blocks, less
  // where the queue cannot take that and still take a packet.
  int SoundTarget() const;
  // The time on the pacing clock (milliseconds since the pacing began).
  double PlayClockMs();

 private:
  int64_t WallMs();
  std::vector<uint8_t> converted_;
  bool soundRunning_ = false;  // the device was resumed
  bool tailPadded_ = false;    // the end of the sound was made a whole block
  bool pacing_ = false;
  int64_t handed_ = 0;         // pictures handed out (or passed over) since pacing began
  uint32_t lastRaw_ = 0;       // last reading of clockMs
  int64_t wall_ = 0;           // clockMs as a 64-bit count
  double wallBase_ = 0;        // wall time at pacing time 0
  double lastSound_ = -1;      // latest sound position seen, and when
  int64_t lastSoundWall_ = 0;
};

}  // namespace vist
