// The image load dispatch: the first byte picks the file name's ending (and
// so the road: toolkit, Photoshop reader or MPO reader), the rest is the file.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "image/image.h"
#include "image/imagefile.h"

namespace {
const char* const kSuffixes[] = {".jpg", ".png", ".bmp", ".psd", ".mpo", "xmpo", ".jps", ".PSD"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  vist::fuzz::Quiet();
  const char* suffix = kSuffixes[data[0] % (sizeof kSuffixes / sizeof kSuffixes[0])];
  const std::string path = vist::fuzz::ScratchFile(data + 1, size - 1, suffix);
  vist::Image img;
  if (vist::LoadImage(path, img))
    vist::fuzz::Require(!img.IsEmpty(), "LoadImage answered true with an empty picture");
  else
    vist::fuzz::Require(img.IsEmpty(), "LoadImage failed but left a picture in the target");
  return 0;
}
