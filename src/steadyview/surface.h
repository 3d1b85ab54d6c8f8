// The library's pictures: what a caller hands over (bottom-up BGR rows), the
// display-sized surfaces they are drawn into, and the scaled-to-fit drawing.
// Plain memory, no window system: the display thread uploads a surface when
// it has changed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace steadyview {

// A caller's picture: bottom-up rows of `stride` bytes, 3 or 4 bytes a pixel.
struct BitmapView {
  const unsigned char* bits = nullptr;
  int width = 0, height = 0, stride = 0;
  int bytesPerPixel = 0;
};

// The largest side a picture or a display may have.
constexpr int kMaxSide = 16384;

// Checks a picture and works out its pixel size from the stride: 4 bytes
// when the stride holds 4 a pixel and is not just the 24-bit row padded to 4
// bytes, 3 when it holds 3. False (and `out` untouched) for a null pointer,
// a side out of 1..kMaxSide or a stride too short for 3 bytes a pixel.
bool MakeBitmapView(const unsigned char* bits, int width, int height, int stride, BitmapView& out);

// A display-sized picture, top-down, one 0x00RRGGBB word a pixel.
struct Surface {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  Surface(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0u) {}
  void FillBlack() { std::fill(pixels.begin(), pixels.end(), 0u); }
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where a bw x bh picture lands on a W x H display, scaled to fit: the
// display's width when the display is no wider (in shape) than the picture,
// else its height; the width rounded down to a multiple of 4 and the height
// to an even number; centred.
Rect FitRect(int displayWidth, int displayHeight, int bitmapWidth, int bitmapHeight);

// Draws the whole picture into `target` scaled to fit (FitRect), averaging
// the source pixels each target pixel covers. The rest of the surface keeps
// what it had.
void DrawScaledToFit(const BitmapView& bitmap, Surface& target);

// Draws the picture at its natural size, centred, into `target` (cut where it
// is larger).
void DrawCentred(const BitmapView& bitmap, Surface& target);

// A copy of a caller's picture the library keeps (the second-monitor picture).
struct OwnedBitmap {
  std::vector<unsigned char> bytes;
  BitmapView view;
  explicit OwnedBitmap(const BitmapView& from);
};

}  // namespace steadyview
