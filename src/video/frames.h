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

}  // namespace vist
