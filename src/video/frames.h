// Records of one decoded picture and one decoded PCM block, as the video
// decoders hand them out.
#pragma once

#include <atomic>
#include <cstdint>

namespace vist {

// A byte flag shared between a delivering thread and the consumer. Copyable so
// that a whole frame record can be copied (the copy takes the current value).
class SharedFlag {
 public:
  SharedFlag(uint8_t v = 0) : v_(v) {}
  SharedFlag(const SharedFlag& o) : v_(o.v_.load()) {}
  SharedFlag& operator=(const SharedFlag& o) {
    v_.store(o.v_.load());
    return *this;
  }
  SharedFlag& operator=(uint8_t v) {
    v_.store(v);
    return *this;
  }
  operator uint8_t() const { return v_.load(); }
  // Sets the flag and answers its previous value.
  uint8_t TestAndSet() { return v_.exchange(1); }

 private:
  std::atomic<uint8_t> v_;
};

struct VideoFrame {
  int32_t deliveryStopped = 0;
  uint8_t* data = nullptr;  // owned by the decoder
  int32_t dataSize = 0;     // bytes; a row is dataSize / height bytes
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 24;  // 24 RGB, 32 RGB plus a fourth byte, 16 YUY2
  SharedFlag consumed{1};
  uint32_t arrivalTime = 0;
  float pixelAspect = 1.0f;
  int64_t startTime = 0;  // milliseconds
  uint8_t startValid = 0;
  int64_t endTime = 0;
  uint8_t endValid = 0;
  SharedFlag busy{0};
  uint8_t swapRedBlue = 0;
  uint8_t flipVertical = 0;
};

struct AudioFrame {
  int32_t deliveryStopped = 0;
  uint8_t* data = nullptr;  // PCM bytes, owned by the decoder
  int32_t capacity = 0;     // size of data in bytes
  int32_t used = 0;         // bytes of unread PCM in data
  SharedFlag consumed{1};
  uint32_t arrivalTime = 0;
  int64_t startTime = 0;  // milliseconds
  uint8_t startValid = 0;
  int64_t endTime = 0;
  uint8_t endValid = 0;
  SharedFlag busy{0};
};

// The 18-byte wave-format record of the Windows sound world, kept because the
// players and the compressor exchange audio descriptions in this shape.
#pragma pack(push, 1)
struct WaveFormat {
  uint16_t formatTag = 1;  // 1 = PCM
  uint16_t channels = 0;   // 0 means "no audio"
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extraSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormat) == 18, "wave format record is 18 bytes");

struct OpenOptions {
  uint8_t audioToCaller = 0;  // 1: keep decoded audio for the caller; 0: play it
  uint8_t realtime = 0;       // 1: real-time playback
  uint8_t dvd = 0;            // 1: the name designates a DVD
  int32_t streamSelect = 0;   // handed to the media-framework graph builder
};

// What a consumer should take next (WaitForNextSample).
enum SampleKind : int32_t { SAMPLE_NONE = 0, SAMPLE_AUDIO = 1, SAMPLE_VIDEO = 2 };

// Size of the error text buffers the video layers fill.
constexpr int kVideoErrorSize = 1000;

}  // namespace vist
