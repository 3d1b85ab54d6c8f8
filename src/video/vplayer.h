// vPlayer: one open video of a video slot. It owns one decoder of each kind,
// chooses which one opens a file, falls back to FFmpeg, and forwards every
// operation to the decoder in use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "video/ffplayer.h"
#include "video/frames.h"
#include "video/vidplay.h"
#include "video/webmplayer.h"

namespace vist {

enum PlayerType : int32_t { PLAYER_NONE = 0, PLAYER_WEBM = 1, PLAYER_DSHOW = 2, PLAYER_FFMPEG = 3 };

struct VPlayerProps {
  uint8_t hasAudio = 0;
  float frameRate = 0;
  int32_t lengthFrames = 0;
  int32_t stereoFormat = 0;
  float sampleRate = 0;
  int32_t bitsPerSample = 0;
  int32_t channels = 0;
  char videoCodec[1000] = {};
  char audioCodec[1000] = {};
  // Why the file's sound cannot be decoded; empty when it can or there is none.
  char soundProblem[1000] = {};
};

class dshowVideo;
struct DeliveryCounters;

// The configuration's choice of decoder: its check box keeps the system's
// media framework (GStreamer) out, and FFmpeg then opens every file that is
// not WebM. The configuration file sets it; the command line from --decoder.
struct DecoderSettings {
  bool systemDecoderDisabled = false;
};

class vPlayer : public VPlayerProps {
 public:
  // `slot` 0 or 1 of a session's video slots; the slot number is the
  // instance number of its media-framework decoder. `counters` is shared
  // with the other slot (null: one of its own).
  explicit vPlayer(int slot, std::shared_ptr<DeliveryCounters> counters = nullptr);
  ~vPlayer();
  vPlayer(const vPlayer&) = delete;
  vPlayer& operator=(const vPlayer&) = delete;

  bool OpenFile(const char* name, const OpenOptions& options, int32_t& lengthOut, char* err);
  void Close();
  bool IsOpen() const;
  // Refreshes and answers the property part of this player.
  VPlayerProps& GetVPlayerProps();

  int WaitForNextSample(bool* audioAvailable, bool* videoAvailable);
  bool GetNextFrame(VideoFrame& out);
  bool GetAudioFrame(AudioFrame** out);
  WaveFormat* GetAudioFormat(WaveFormat& format);
  bool Seek(int64_t frame);
  bool PlayNextFrame(VideoFrame** out, int32_t& advanced);
  bool Start();
  bool Stop();
  bool Rewind() { return Seek(0); }
  void MarkVideoFrameUsed();
  void MarkAudioFrameUsed();

  // The decoder in use, or null.
  vidPlayClass* Active() const;

  // The clock, sleep and sound device the real-time path of the FFmpeg and
  // WebM decoders uses (empty / null: the steady clock, real sleeps, SDL).
  void SetPlayback(std::function<uint32_t()> clockMs, std::function<void(int)> sleepMs, SoundDevice* device);

  // A decoder a slot has no module for (null, or its library missing) hands
  // its files to FFmpeg.
  vidPlayWebm* webm = nullptr;
  vidPlayFF* ffmpeg = nullptr;
  // The media-framework decoder; slots beyond the two have none.
  dshowVideo* dshow = nullptr;
  int32_t active = PLAYER_NONE;
  int32_t instance = -1;
  // A decoder the caller asks for (the command line's --decoder), chosen
  // ahead of the name rules; PLAYER_NONE leaves the choice to them.
  int32_t preferred = PLAYER_NONE;
  DecoderSettings settings;
};

}  // namespace vist
