// vidPlayWebm: the WebM decoder, through the outside library Vireodec
// (loaded by name). The library demuxes and decodes; this class keeps the
// frame records filled, paces real-time playing and feeds the sound output.
// Sound is pulled from the library one block per request.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/dynload.h"
#include "video/vidplay.h"
#include "webm/vireodec.h"

namespace vist {

// The library's entry points, looked up by name.
struct VireodecBinding {
  VireoOpenVideo OpenVideo = nullptr;
  VireoFreeVideo FreeVideo = nullptr;
  VireoSetDiscardAudio SetDiscardAudio = nullptr;
  VireoGetDiscardAudio GetDiscardAudio = nullptr;
  VireoSeekToTime SeekToTime = nullptr;
  VireoSeekToFrame SeekToFrame = nullptr;
  VireoGetPlayTime GetPlayTime = nullptr;
  VireoGetFrameIndex GetFrameIndex = nullptr;
  VireoGrabVideoFrame GrabVideoFrame = nullptr;
  VireoGrabAudioData GrabAudioData = nullptr;
  VireoGetErrorMessage GetErrorMessage = nullptr;

  // Every entry point is there.
  bool Complete() const;
};

class vidPlayWebm : public vidPlaySDL {
 public:
  // Loads "Vireodec.dll" and binds it ("No webm decoder library." when it
  // cannot be loaded; the object is made all the same).
  vidPlayWebm();
  // Works through the given entry points instead (a stand-in library).
  explicit vidPlayWebm(const VireodecBinding& binding);
  ~vidPlayWebm() override;

  // The library is loaded and bound.
  bool Available() const { return api_.Complete(); }

  void Close() override;
  WaveFormat& GetAudioFormat(WaveFormat& format) override;
  bool Open(const char* name, int32_t& lengthOut, const OpenOptions& options, char* err) override;
  bool GetNextFrame(VideoFrame& out) override;
  bool PlayNextFrame(VideoFrame** out, int32_t& advanced) override;
  // Pulls the next sound block; true when the library gave sound.
  bool GetAudioFrame(AudioFrame** out) override;
  bool Start() override;
  bool Seek(int64_t frame) override;

  // Bytes of sound one request asks for: about 3 1/3 frames' worth, a
  // multiple of 32.
  int32_t AudioBlockCapacity() const;

  void* handle = nullptr;  // the library's open video
  uint8_t playAudioToSink = 0;
  VireoStreamInfo info{};

 protected:
  void FeedSound() override;
  bool SoundFinished() const override;

 private:
  void Bind();
  // The library's last error, logged and answered.
  std::string LibraryError();
  bool VideoStep(int skip, VideoFrame* copy);
  bool AudioStep(int skip, AudioFrame** out);
  void FeedSink(uint32_t elapsed);
  // Times on the exact time line: picture k starts at k / rate seconds.
  int64_t FrameMs(int64_t k) const;
  int64_t SoundMs(int64_t bytes) const;

  DynLib library_;
  VireodecBinding api_;
  std::vector<uint8_t> picture_, block_, scratch_;
  int64_t pictureIndex_ = 0;  // the picture the next step hands out
  int64_t soundBaseMs_ = 0;   // where the sound counted by soundBytes_ starts
  int64_t soundBytes_ = 0;    // sound handed out since then
  int32_t bytesPerSecond_ = 0;
  bool soundEnded_ = false;
};

}  // namespace vist
