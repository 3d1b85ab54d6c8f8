// Picture conversions through swscale on every core. A context made here
// runs its rows in slices on swscale's own threads; each slice computes whole
// output rows from the whole source, so the bytes are those of a
// single-threaded conversion.
#pragma once

#include <cstdint>

struct SwsContext;
struct AVFrame;

namespace vist {

// A picture in caller-owned memory (up to four planes).
struct ScalerPicture {
  uint8_t* data[4] = {};
  int stride[4] = {};
  int width = 0, height = 0;
  int format = -1;  // AVPixelFormat
};

// The stride of packed rows that the scaler may write. Its vector writers
// store whole groups of pixels (16 at a time for YUV into RGB24 on x86), so
// on a stride that only just holds a row the last group lands in the first
// bytes of the next row, where another slice thread may already have written
// that row. Rows rounded up to 64 pixels hold any group size and keep every
// row 64-byte aligned.
int64_t ScalerStride(int width, int bytesPerPixel);

// w x h RGB24 rows on a ScalerStride stride, zeroed, with one spare row
// after the picture (av_malloc'd: free with av_free); null when too big.
// `bytes` is the picture's part: stride x h.
uint8_t* AllocateScalerRgb(int w, int h, int& stride, int64_t& bytes);

// Answers `old` when it already converts these sizes and formats with these
// flags, else frees it and answers a new threaded context (null on failure).
SwsContext* ThreadedScaler(SwsContext* old, int srcW, int srcH, int srcFormat, int dstW, int dstH, int dstFormat,
                           int flags);

// Converts a decoded frame, or a picture in caller memory, into `dst`. YUV
// into packed RGB rows whose stride is below ScalerStride is refused
// (false): converting into them would corrupt the start of rows.
bool ScaleInto(SwsContext* c, const AVFrame* src, const ScalerPicture& dst);
bool ScaleInto(SwsContext* c, const ScalerPicture& src, const ScalerPicture& dst);

}  // namespace vist
