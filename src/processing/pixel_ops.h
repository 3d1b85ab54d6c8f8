// Small helpers shared by the filter kernels.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "platform/parallel.h"

namespace vist {

// Clamp to 0..255 and truncate; NaN counts as 0.
inline uint8_t ClampTrunc(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<uint8_t>(v);
}

// fn(uint8_t* pixel) for every pixel, rows in parallel.
template <typename Fn>
void ForEachPixel(Image& img, Fn&& fn) {
  if (img.IsEmpty()) return;
  const int w = img.Width(), bpp = img.BytesPerPixel();
  ParallelRows(img.Height(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* p = img.Row(y);
      for (int x = 0; x < w; ++x, p += bpp) fn(p);
    }
  });
}

}  // namespace vist
