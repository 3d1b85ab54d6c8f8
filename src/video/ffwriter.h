// The FFmpeg writer behind the lossless (HuffYUV) and MPEG-4 (XVID) AVI
// outputs, with 16-bit PCM sound when the source has any.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/safe_file.h"

#include "video/compressor.h"

struct AVFrame;
struct AVCodecContext;
struct AVFormatContext;
struct AVStream;
struct AVPacket;

namespace vist {

class VidCompressorFF : public VideoEncoder {
 public:
  explicit VidCompressorFF(int32_t type);
  ~VidCompressorFF() override;

  bool Open(const char* name, const Image& first, float rate, char* err, const WaveFormat* wave) override;
  bool WriteVideo(const Image& picture, int64_t start, int64_t end, char* err) override;
  bool WriteAudio(const AudioFrame& chunk, char* err) override;
  bool Close() override;
  void Abandon() override;
  std::string CloseFailure() const override { return closeFailure_; }

  // The raw writes: a picture, and PCM of the width given at open.
  bool WriteVideoFrame(const Image& picture);
  bool WriteAudioData(const uint8_t* data, int bytes);

  int32_t encoderType;
  AVFrame* encodedFrame = nullptr;  // the picture being written, from framePool_
  AVCodecContext* videoCodecContext = nullptr;
  AVCodecContext* audioCodecContext = nullptr;
  AVFormatContext* outputContext = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  int32_t audioPacketCount = 0;
  int64_t videoPts = 0;
  int64_t audioPts = 0;  // samples per channel written so far
  float frameRate = 0;
  uint8_t hasAudio = 0;
  int32_t bytesPerSample = 2;
  int32_t channels = 0;
  int32_t width = 0, height = 0;
  int32_t sourcePixelFormat = -1;
  uint8_t isOpen = 0;

 private:
  bool Fail(char* err, const char* text);
  bool Drain(AVCodecContext* ctx, AVStream* st, const char* failText);
  void FreeAll();
  AVFrame* NextEncodedFrame();

  // The file is written beside its name and renamed over it only when it
  // is whole: a write that fails, or an abandoned job, leaves the old file.
  PendingFile output_;
  bool writeFailed_ = false;
  std::string closeFailure_;
  AVPacket* packet_ = nullptr;
  std::vector<uint8_t> pcm_;
  std::vector<AVFrame*> framePool_;
};

}  // namespace vist
