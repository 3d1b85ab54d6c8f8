// Encoder type 1: "DirectShow AVI" and "Windows Media File" outputs written
// through the AV writer library (libravelin.so, loaded by name). The
// binding describes the streams to the library as media types, lets the
// person choose the video codec (the library's dialog, or the host's
// choice), turns every picture into a bottom-up BGR frame and passes frames
// and sound chunks with their times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dynload.h"
#include "platform/media_types.h"
#include "platform/status.h"
#include "ravelin/ravelin.h"
#include "video/compressor.h"

namespace vist {

// A video media type with its 88-byte format block and the allocator
// properties that go with it.
struct AMVideoStructure {
  AM_MEDIA_TYPE type{};
  VIDEOINFOHEADER format{};
  ALLOCATOR_PROPERTIES allocator{};
};

// A sound media type with its 18-byte wave format.
struct AMAudioStructure {
  AM_MEDIA_TYPE type{};
  WAVEFORMATEX format{};
  ALLOCATOR_PROPERTIES allocator{};
};

// The video type of an output from its first picture and frame rate. Fails
// with "Unsupported output bpp: %ld" in err for pictures of neither 3 nor 4
// bytes a pixel.
bool BuildAMVideoStructre(AMVideoStructure* out, const Image& first, float frameRate, char* err);
// The sound type of an output from the compressor's wave format.
bool BuildAMAudioStructure(AMAudioStructure* out, const WaveFormat& wave);

// "Error code = 0x%08X.\nDescription : \"<text>\"" for a library result.
std::string DescribeHResult(HRESULT hr);
// Fills err with "<message>: <description>\n" (at most 1000 bytes) and logs it.
void ReportHResult(char* err, const char* message, HRESULT hr);

class RavelinBinding : public VideoEncoder {
 public:
  RavelinBinding();
  ~RavelinBinding() override;

  bool Open(const char* name, const Image& first, float frameRate, char* err, const WaveFormat* wave) override;
  bool WriteVideo(const Image& picture, int64_t start, int64_t end, char* err) override;
  bool WriteAudio(const AudioFrame& chunk, char* err) override;
  bool Close() override;
  // Releases the writer without stopping it: it removes its unfinished file.
  void Abandon() override;

  bool Loaded() const { return init_ != nullptr; }
  bool IsWmv() const { return isWmv_; }
  bool HasAudio() const { return hasAudio_; }
  const AMVideoStructure& VideoType() const { return video_; }
  const AMAudioStructure& AudioType() const { return audio_; }
  const std::vector<uint8_t>& FrameBuffer() const { return frame_; }

  // Converts a picture into bottom-up BGR rows of `stride` bytes and
  // `bytesPerPixel` (3 or 4) a pixel; the fourth byte is left as it was.
  static void ToBottomUpBgr(const Image& picture, int stride, int bytesPerPixel, uint8_t* out);

 private:
  // The codec the host names ("" its default), found in the library's list
  // for the container; null for no compression. False with err filled when
  // the name is not in the list.
  bool CodecByName(const std::string& name, RavelinCodec** codec, char* err);

  DynLib library_;
  Ravelin_StopFn stop_ = nullptr;
  Ravelin_FreeFn free_ = nullptr;
  Ravelin_StartFn start_ = nullptr;
  Ravelin_WriteFrameFn writeFrame_ = nullptr;
  Ravelin_ShowCodecSelectionDialogFn showDialog_ = nullptr;
  Ravelin_InitFn init_ = nullptr;
  Ravelin_GetNumberofCodecsFn codecCount_ = nullptr;
  Ravelin_GetCodecDataFn codecData_ = nullptr;
  unsigned logHandler_ = 0;

  std::vector<uint8_t> frame_;
  int32_t sampleSize_ = 0;
  int32_t width_ = 0, height_ = 0;
  int64_t timePerFrame_ = 0;
  uint8_t started_ = 0;
  bool initialised_ = false;
  AMAudioStructure audio_;
  AMVideoStructure video_;
  bool hasAudio_ = false;
  bool isWmv_ = false;
};

// One codec the AV writer offers.
struct AvWriterCodec {
  std::string name;     // as the library lists it: "<long name> (<element>)"
  std::string element;  // the part in brackets, the name to pick it by
};

// The codecs of one of the AV writer's lists: (video, windowsMedia) as the
// library's codec calls take them. Fails when the library cannot be loaded.
Status ListAvWriterCodecs(bool video, bool windowsMedia, std::vector<AvWriterCodec>& out);

// Whether `wanted` names `codec`: its element name or its whole list name,
// case ignored.
bool AvCodecMatches(const AvWriterCodec& codec, const std::string& wanted);

}  // namespace vist
