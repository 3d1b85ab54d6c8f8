// vidPlayFF: the FFmpeg decoder. Decoding runs on the caller's thread: every
// frame request reads packets until the picture shown at that frame's time is
// known, decoding the sound packets met on the way.
//
// Time line: output frame k is the source picture shown at time origin + k /
// frameRate, where the origin is the time stamp of the first picture. Sources
// of variable rate therefore come out at a constant rate, pictures repeated
// or dropped by their time stamps. Sound is placed by its time stamps on the
// same line: the first sample handed out is the one at the first output
// frame's time (silence where the sound starts later, trimmed where it starts
// earlier), and gaps or overlaps later on are filled or cut.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <deque>
#include <string>
#include <vector>

#include "video/vidplay.h"

struct AVFormatContext;
struct AVFrame;
struct AVStream;
struct AVCodecContext;
struct AVPacket;
struct AVIOContext;
struct SwsContext;
struct SwrContext;

namespace vist {

class vidPlayFF : public vidPlaySDL {
 public:
  static constexpr int kAudioBufferSize = 768000;
  static constexpr int kAudioHeadroom = 192000;  // a packet is decoded only with more free

  vidPlayFF();
  ~vidPlayFF() override;

  void Close() override;
  // Every codec the installed FFmpeg decodes is accepted; the flag is kept
  // for the start-up word that once lifted a list.
  void AllowAllCodecs() override { allowAllCodecs = 1; }
  WaveFormat& GetAudioFormat(WaveFormat& format) override;
  bool Open(const char* name, int32_t& lengthOut, const OpenOptions& options, char* err) override;
  // The same for a file held in memory (read through a custom I/O context;
  // the bytes must outlive the player's use of them): for the fuzzer and for
  // callers that have no file.
  bool OpenFromMemory(const uint8_t* data, size_t size, int32_t& lengthOut, const OpenOptions& options, char* err);
  bool GetNextFrame(VideoFrame& out) override;
  bool PlayNextFrame(VideoFrame** out, int32_t& advanced) override;
  bool Start() override;
  bool Seek(int64_t frame) override;

  // Names of the decoders in use ("" / "No audio" when there is none).
  const std::string& VideoCodecName() const { return videoCodecName_; }
  const std::string& AudioCodecName() const { return audioCodecName_; }
  // Why the file's sound is not decoded ("" when it is, or when there is none).
  const std::string& SoundProblem() const { return soundProblem_; }
  // Clockwise turn applied to every picture (0, 90, 180, 270), from the
  // stream's display matrix.
  int Rotation() const { return rotation_; }

  AVFormatContext* formatContext = nullptr;
  AVFrame* decodedFrame = nullptr;
  AVStream* audioStream = nullptr;
  AVCodecContext* videoCodecContext = nullptr;
  AVCodecContext* audioCodecContext = nullptr;
  int32_t videoStreamIndex = -1;
  int32_t audioStreamIndex = -1;
  int32_t framesDecoded = 0;
  uint8_t allowAllCodecs = 0;
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t bitsPerSample = 0;  // of the source's samples; delivered PCM is always 16-bit

 protected:
  void FeedSound() override;
  bool SoundFinished() const override;

 private:
  // One decoded picture with its time in seconds.
  struct Picture {
    AVFrame* frame = nullptr;
    double time = 0;
    double duration = 0;
    bool valid = false;
  };

  bool OpenAudio(std::string& problem);
  bool OpenVideo(char* err);
  bool ReadPicture(Picture& into);
  bool ReadPacket();
  void HandlePacket(AVPacket* packet);
  void DecodeAudioFrame(AVPacket* packet);
  void PlaceSound(const uint8_t* pcm, int samples, double time);
  void PutSound(const uint8_t* pcm, int bytes);
  void LeadSound(double until);
  int ConvertAudio(AVFrame* frame, std::vector<uint8_t>& out);
  double SoundEnd() const;
  int64_t SoundMs(int64_t samples) const;
  void ClearQueue();
  bool ConvertPicture();
  bool AllocateRgb(int w, int h);
  bool Settle();
  bool NextOutput();
  bool StartOver(int64_t frame);
  bool ReadsFromAnyByte() const;
  void DiscardOtherStreams();
  bool Reopen(int64_t frame);
  bool AdvanceFrames(int skip, VideoFrame* copy);
  bool SeekBefore(int64_t frame, double margin);
  void ResetPosition(int64_t frame, bool needKey);
  double FrameTime(int64_t frame) const { return origin_ + static_cast<double>(frame) / rate_; }
  int32_t ComputeLength();
  double ScanPictureEnd();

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
  // The picture before it is turned (rotated sources only), same layout.
  std::unique_ptr<uint8_t, AvFree> upright_;
  int uprightStride_ = 0;
  int rotation_ = 0;
  std::vector<uint8_t> pcm_;
  std::vector<uint8_t> converted_;
  std::string videoCodecName_, audioCodecName_ = "No audio", soundProblem_;
  std::string path_;

  // A file in memory, read through customIo_ instead of path_.
  struct MemoryInput {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
  };
  MemoryInput memory_;
  AVIOContext* customIo_ = nullptr;
  // Opens the container; false with FFmpeg's error code in `code`.
  bool OpenInput(const char* name, int* code = nullptr);
  void FreeCustomIo();
  static int ReadMemory(void* opaque, uint8_t* buffer, int size);
  static int64_t SeekMemory(void* opaque, int64_t offset, int whence);
  bool inputEnded_ = false;
  bool videoFlushed_ = false;
  bool needKey_ = false;  // after a jump: video packets before a key frame are dropped
  // Video packets read early while looking for the sound of the current
  // frame; they are decoded before the file is read on.
  std::deque<AVPacket*> queued_;
  int64_t queuedBytes_ = 0;
  // The time line (seconds).
  double rate_ = 25;       // output frames per second
  double origin_ = 0;      // time of the first picture
  int64_t nextOutput_ = 0;  // output frame the next request hands out
  double lastPictureTime_ = 0;
  bool probing_ = false;  // Open reads the first picture before the origin is known
  std::deque<AVPacket*> probeSound_;  // the sound packets read meanwhile
  Picture held_, ahead_;  // the picture on show, and the one after it
  bool heldConverted_ = false;  // the RGB rows hold the picture on show
  int64_t videoClock_ = 0;  // milliseconds, one frame duration per request
  // The sound handed out so far, counted from the time soundStart_.
  double soundStart_ = 0;
  int64_t soundSamples_ = 0;
  bool soundPlaced_ = false;
  bool soundEnded_ = false;
};

}  // namespace vist
