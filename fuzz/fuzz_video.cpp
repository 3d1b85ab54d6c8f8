// The FFmpeg player on a file held in memory (FFmpeg reads it through our
// custom I/O): open, pictures in order with every row read whole, seeks back
// and forth, the sound kept for the caller. Whatever the demuxers and
// decoders make of the bytes, the player must hand out whole pictures.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "video/ffplayer.h"

namespace {

// Reads every byte of the picture's rows, so the sanitizer sees a short buffer.
uint32_t Touch(const vist::VideoFrame& f) {
  vist::fuzz::Require(f.width > 0 && f.height > 0 && f.data != nullptr, "a picture without pixels");
  const int64_t stride = f.dataSize / f.height;
  vist::fuzz::Require(stride >= int64_t{f.width} * (f.bitsPerPixel / 8), "rows shorter than the picture");
  uint32_t sum = 0;
  for (int y = 0; y < f.height; ++y) {
    const uint8_t* row = f.data + y * stride;
    for (int64_t x = 0; x < int64_t{f.width} * (f.bitsPerPixel / 8); ++x) sum += row[x];
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vist::fuzz::Quiet();
  vist::vidPlayFF player;
  vist::OpenOptions options;
  options.audioToCaller = 1;
  int32_t length = 0;
  char err[vist::kVideoErrorSize] = {};
  if (!player.OpenFromMemory(data, size, length, options, err)) return 0;
  vist::fuzz::Require(length >= 0, "a negative length");
  volatile uint32_t sink = 0;
  vist::VideoFrame f;
  for (int n = 0; n < 8 && player.GetNextFrame(f); ++n) {
    sink = sink + Touch(f);
    player.audio.used = 0;  // the caller takes the sound
    player.audio.consumed = 1;
  }
  for (int64_t target : {int64_t{length} / 2, int64_t{0}, int64_t{length} - 1}) {
    if (target < 0 || !player.Seek(target)) continue;
    if (player.GetNextFrame(f)) sink = sink + Touch(f);
    player.audio.used = 0;
    player.audio.consumed = 1;
  }
  player.Close();
  return 0;
}
