// LoadMPOFile on a whole file: the MPF parse, the search for both pictures'
// SOI markers, the toolkit's decoding and the side-by-side copy.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "image/image.h"
#include "image/mpofile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vist::fuzz::Quiet();
  const std::string path = vist::fuzz::ScratchFile(data, size, ".mpo");
  vist::Image img;
  if (vist::LoadMPOFile(img, path)) {
    vist::fuzz::Require(!img.IsEmpty(), "LoadMPOFile answered true with an empty picture");
    vist::fuzz::Require(img.Width() % 2 == 0, "the side-by-side picture has an odd width");
  }
  return 0;
}
