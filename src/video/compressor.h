// VidCompressor: one output video. It hides the encoders behind one set of
// calls, writes one frame's worth of audio per video frame from a FIFO that
// the decoded audio blocks fill, and keeps the running time stamps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "video/frames.h"

namespace vist {

class Image;

enum EncoderType : int32_t {
  ENCODER_NONE = 0,
  ENCODER_DSHOW = 1,
  ENCODER_WEBM = 2,
  ENCODER_LOSSLESS_AVI = 3,
  ENCODER_MPEG4_AVI = 4,
};

// What the compressor asks of an encoder behind one of the types.
class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;
  virtual bool Open(const char* name, const Image& first, float frameRate, char* err, const WaveFormat* wave) = 0;
  // start and end are the frame's times in milliseconds.
  virtual bool WriteVideo(const Image& picture, int64_t start, int64_t end, char* err) = 0;
  virtual bool WriteAudio(const AudioFrame& chunk, char* err) = 0;
  virtual bool Close() = 0;
  // Ends the file without keeping it, for a job that failed: the target is
  // left as it was (or absent). By default the file is closed as usual.
  virtual void Abandon() { Close(); }
  // Why the last Close failed, in words for the person ("" when it did not
  // fail or the encoder cannot tell).
  virtual std::string CloseFailure() const { return {}; }
};

class VidCompressor {
 public:
  static constexpr int kAudioBufferSize = 1000000;

  VidCompressor();
  ~VidCompressor();
  VidCompressor(const VidCompressor&) = delete;
  VidCompressor& operator=(const VidCompressor&) = delete;

  // name is UTF-8; err a 1000-byte buffer; wave null for a silent output.
  bool CreateOutputVideo(const char* name, int32_t type, const Image& first, float rate, char* err,
                         const WaveFormat* wave);
  // sourceTime may be null.
  bool WriteOutputFrame(const int64_t* sourceTime, char* err, const Image& picture);
  bool WriteOutputAudioFrame(const AudioFrame* block, char* err);
  // err (may be null) receives why the file could not be finished.
  bool CloseOutputVideo(int32_t type, char* err = nullptr);
  // A failed job's end: the output is not kept (see VideoEncoder::Abandon).
  void AbandonOutputVideo();
  void ReleaseEncoders();
  // Takes up to `count` bytes from the front of the FIFO into a zero-filled
  // block of exactly `count` bytes.
  std::vector<uint8_t> GrabAudioBytes(int32_t count);
  // Size of the next audio chunk (updates audioRemainder).
  int32_t NextChunkSize();

  int32_t type = ENCODER_NONE;
  WaveFormat waveFormat;
  int32_t audioBuffered = 0;
  uint8_t* audioBuffer = nullptr;
  int32_t audioRemainder = 0;
  int64_t videoTime = 0;
  int64_t audioTime = 0;
  float frameRate = 0;
  double frameDuration = 0;
  double videoFraction = 0;
  double audioFraction = 0;
  int32_t lastWritten = 0;
  uint8_t firstVideoStampSeen = 0;
  int64_t firstVideoStamp = 0;
  uint8_t audioStarted = 0;
  int64_t firstAudioStamp = 0;

 private:
  bool WriteAudioChunk(char* err);
  bool HasAudio() const { return waveFormat.channels > 0; }

  std::vector<uint8_t> fifo_;
  std::unique_ptr<VideoEncoder> encoder_;
};

}  // namespace vist
