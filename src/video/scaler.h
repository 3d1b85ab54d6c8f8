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

// Answers `old` when it already converts these sizes and formats with these
// flags, else frees it and answers a new threaded context (null on failure).
SwsContext* ThreadedScaler(SwsContext* old, int srcW, int srcH, int srcFormat, int dstW, int dstH, int dstFormat,
                           int flags);

// Converts a decoded frame, or a picture in caller memory, into `dst`.
bool ScaleInto(SwsContext* c, const AVFrame* src, const ScalerPicture& dst);
bool ScaleInto(SwsContext* c, const ScalerPicture& src, const ScalerPicture& dst);

}  // namespace vist
