// The RGB to YCbCr conversion of the raw writer and of our JPEG encoder, in
// single precision: Y = 0.587 G + 0.299 R + 0.114 B truncated to an integer,
// then Cb = (B - Y) x 0.565 + 128 and Cr = (R - Y) x 0.713 + 128, each
// truncated, all three clamped to 0..255.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vist::ycbcr {

// The conversion's float arithmetic, tabulated: each product and each chroma
// term takes the same float operations in the same order as the per-pixel
// formula, so the tables give identical bytes, only faster.
struct Tables {
  float r[256], g[256], b[256];
  uint8_t cr[511], cb[511];  // indexed by (R or B) - Y + 255
  Tables();
};
const Tables& GetTables();

// One pixel (R, G, B at p[0..2]) by the tables: the reference of every form.
inline void Pixel(const Tables& t, const uint8_t* p, uint8_t& y, uint8_t& cb, uint8_t& cr) {
  // (G + R) + B in float, as written, then truncated.
  const float sum = t.g[p[1]] + t.r[p[0]] + t.b[p[2]];
  const int yy = std::clamp(static_cast<int>(sum), 0, 255);
  y = static_cast<uint8_t>(yy);
  cb = t.cb[p[2] - yy + 255];
  cr = t.cr[p[0] - yy + 255];
}

// One row of `width` pixels (`bpp` 3 or 4 bytes each; a fourth byte is not
// read) into three planes. Runs the fastest form this CPU has (kernel family
// "ycbcr.row_planes"); every form gives the bytes of Pixel.
void RowToPlanes(const uint8_t* rgb, int bpp, int width, uint8_t* y, uint8_t* cb, uint8_t* cr);

}  // namespace vist::ycbcr
