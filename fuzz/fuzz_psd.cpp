// The Photoshop reader on bytes in memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "image/psdfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vist::fuzz::Quiet();
  // The vector holds exactly `size` bytes on the heap, so the sanitizer sees a read past the end.
  const std::vector<uint8_t> bytes(data, data + size);
  vist::PsdPicture pic;
  if (vist::ReadPSDFromMemory(bytes.data(), bytes.size(), pic)) {
    vist::fuzz::Require(pic.width >= 0 && pic.height >= 0, "ReadPSD answered a negative size");
    vist::fuzz::Require(pic.bytesPerPixel == 3, "ReadPSD answered true with other than 3 bytes per pixel");
    // The product is formed in size_t, beyond int overflow: a 4 by 2 picture must hold 24 bytes.
    vist::fuzz::Require(pic.rgb.size() == size_t(pic.width) * size_t(pic.height) * 3,
                        "ReadPSD's buffer does not match its size");
  }
  return 0;
}
