/*
 * Works out the zoom and raster position that fit or centre a picture in a window, and applies
 * such a placement to a picture in memory. Window rows count from the bottom while image rows
 * count from the top, so the drawing code converts between the two.
 */
#include "display/placement.h"

#include <cmath>
#include <vector>

#include "image/image.h"

namespace vist {

Placement PlacePicture(int windowW, int windowH, int w, int h, int fitMode, float aspect) {
  Placement p;
  if (w <= 0 || h <= 0) return p;
  bool fit = fitMode == kFitScale || (fitMode == kFitNaturalWhenItFits && (w > windowW || h > windowH));
  if (fit && aspect > 0) {
    // The width the picture would have at its own height with square pixels. For 720x576 at 4:3 in
    // a 1920x1080 window, d is 768, sx 2.5 and sy 1.875; the smaller zoom wins, leaving 240
    // columns on the left.
    const int d = std::max(1, static_cast<int>(static_cast<float>(h) * aspect + 0.5f));
    const float sx = static_cast<float>(windowW) / static_cast<float>(d);
    const float sy = static_cast<float>(windowH) / static_cast<float>(h);
    float z;
    if (sx > sy) {
      z = sy;
      p.rasterX = static_cast<int>((static_cast<float>(windowW) - static_cast<float>(d) * sy) * 0.5f);
    } else {
      z = sx;
      p.rasterY = static_cast<int>((static_cast<float>(windowH) - static_cast<float>(h) * sx) * 0.5f);
    }
    p.zoomY = z;
    // Corrects for non-square pixels: in that example zoomX is about 2, so 720 columns cover 1440.
    p.zoomX = aspect / (static_cast<float>(w) / static_cast<float>(h)) * z;
  } else {
    p.rasterX = (windowW - w) / 2;
    p.rasterY = (windowH - h) / 2;
  }
  // Until now rasterY was the bottom margin; adding the zoomed height moves it to the top edge.
  p.rasterY += static_cast<int>(static_cast<float>(h) * p.zoomY);
  // An odd 601 becomes 600.
  p.rasterY -= p.rasterY % 2;
  return p;
}

Placement PlaceLineCode(int windowW, int windowH) {
  Placement p;
  p.zoomX = static_cast<float>(windowW);
  p.zoomY = 1.0f;
  p.rasterX = 0;
  p.rasterY = windowH;
  return p;
}

void DrawPixelsInMemory(Image& frame, const Image& picture, const Placement& placement) {
  // Zooms of zero or less are refused, as both are divisors below.
  if (frame.IsEmpty() || picture.IsEmpty() || placement.zoomX <= 0 || placement.zoomY <= 0) return;
  const int W = frame.Width(), H = frame.Height(), w = picture.Width(), h = picture.Height();
  // Picture column of every window column, picture row of every frame row
  // (-1: outside the picture).
  std::vector<int> column(W, -1), row(H, -1);
  for (int X = 0; X < W; ++X) {
    // Samples at the pixel's centre: with rasterX 10 and zoom 2, window column 13 gives 1.75, so
    // picture column 1.
    const double i = std::floor((X + 0.5 - placement.rasterX) / placement.zoomX);
    if (i >= 0 && i < w) column[X] = static_cast<int>(i);
  }
  for (int r = 0; r < H; ++r) {
    const int Y = H - 1 - r;  // window row counted from the bottom
    const double j = std::floor((placement.rasterY - (Y + 0.5)) / placement.zoomY);
    if (j >= 0 && j < h) row[r] = static_cast<int>(j);
  }
  const int sb = picture.BytesPerPixel(), fb = frame.BytesPerPixel();
  for (int r = 0; r < H; ++r) {
    if (row[r] < 0) continue;
    const uint8_t* src = picture.Row(row[r]);
    uint8_t* dst = frame.Row(r);
    for (int X = 0; X < W; ++X) {
      // Frame pixels outside the picture keep what they held.
      if (column[X] < 0) continue;
      const uint8_t* s = src + static_cast<size_t>(column[X]) * sb;
      uint8_t* d = dst + static_cast<size_t>(X) * fb;
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
}

}  // namespace vist
