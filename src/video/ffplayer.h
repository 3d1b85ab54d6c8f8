// vidPlayFF: the FFmpeg decoder. Decoding runs on the caller's thread: every
// frame request reads packets until one picture is complete, decoding the
// sound packets met on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "video/vidplay.h"

struct AVFormatContext;
struct AVFrame;
struct AVStream;
struct AVCodecContext;
struct AVPacket;
struct SwsContext;
struct SwrContext;

namespace vist {

// The codecs decoded without AllowAllCodecs, by FFmpeg codec name. Besides
// these, every "pcm_" and "adpcm_" codec is allowed.
extern const char* const kAllowedCodecNames[];
extern const int kAllowedCodecCount;
// Whether the codec with this FFmpeg identifier is on the list.
bool IsCodecAllowed(int codecId);

class vidPlayFF : public vidPlaySDL {
 public:
  static constexpr int kAudioBufferSize = 768000;
  static constexpr int kAudioHeadroom = 192000;  // a packet is decoded only with more free

  vidPlayFF();
  ~vidPlayFF() override;

  void Close() override;
  void AllowAllCodecs() override { allowAllCodecs = 1; }
  WaveFormat& GetAudioFormat(WaveFormat& format) override;
  bool Open(const char* name, int32_t& lengthOut, const OpenOptions& options, char* err) override;
  bool GetNextFrame(VideoFrame& out) override;
  bool PlayNextFrame(VideoFrame** out, int32_t& advanced) override;
  bool Start() override;
  bool Seek(int64_t frame) override;

  // Names of the decoders in use ("" / "No audio" when there is none).
  const std::string& VideoCodecName() const { return videoCodecName_; }
  const std::string& AudioCodecName() const { return audioCodecName_; }

  // The pacing clock and its sleep; replaceable so that pacing can be
  // exercised without waiting in real time.
  std::function<uint32_t()> clockMs;
  std::function<void(int)> sleepMs;

  AVFormatContext* formatContext = nullptr;
  AVFrame* decodedFrame = nullptr;
  AVStream* audioStream = nullptr;
  AVCodecContext* videoCodecContext = nullptr;
  AVCodecContext* audioCodecContext = nullptr;
  int32_t videoStreamIndex = -1;
  int32_t audioStreamIndex = -1;
  int32_t framesDecoded = 0;
  uint32_t lastFrameClock = 0xFFFFFFFFu;
  uint8_t allowAllCodecs = 0;
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t bitsPerSample = 0;  // of the source's samples; delivered PCM is always 16-bit

 private:
  bool OpenAudio();
  bool ReadNextPicture();
  void HandlePacket();
  void DecodeAudioFrame(AVPacket* packet);
  bool SoundAfterSeek() const;
  int ConvertAudio(AVFrame* frame, uint8_t* out, int space);
  bool ConvertPicture();
  bool AllocateRgb(int w, int h);
  bool AdvanceFrames(int skip, VideoFrame* copy);
  int32_t ComputeLength() const;

  AVPacket* packet_ = nullptr;
  AVFrame* audioFrame_ = nullptr;
  SwsContext* sws_ = nullptr;
  SwrContext* swr_ = nullptr;
  int swrFormat_ = -1, swrRate_ = 0, swrChannels_ = 0;
  // RGB rows on a 64-byte aligned stride with slack after the last row:
  // swscale's vector writers store whole blocks and may run past a row's
  // last pixel, so an exactly sized buffer is overrun for many widths.
  struct AvFree {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, AvFree> rgb_;
  int rgbStride_ = 0;
  std::vector<uint8_t> pcm_;
  std::string videoCodecName_, audioCodecName_ = "No audio";
  int64_t videoClock_ = 0;
  int64_t audioClock_ = 0;
  bool inputEnded_ = false;
  bool pendingPicture_ = false;  // a seek left the wanted picture in decodedFrame
  bool discardAudio_ = false;    // while a seek decodes up to its frame
  double seekTargetSeconds_ = 0;  // where that frame starts
};

}  // namespace vist
