// The MPF parser on bytes in memory, the way LoadMPOFile drives it: the whole
// buffer in full mode, then the rest from the second picture in short mode.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "image/mpofile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vist::fuzz::Quiet();
  // An exact-size copy, so reading one byte past the end is caught even when
  // the fuzzer's own buffer happens to be longer.
  const std::vector<uint8_t> bytes(data, data + size);
  size_t second = 0;
  if (!vist::ParseMPF(bytes.data(), bytes.size(), true, &second)) return 0;
  vist::fuzz::Require(second <= bytes.size(), "ParseMPF answered a second picture beyond the buffer");
  vist::ParseMPF(bytes.data() + second, bytes.size() - second, false);
  return 0;
}
