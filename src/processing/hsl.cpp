/*
 * Converts 8-bit RGB to hue, saturation and lightness and back. HslOf scales the bytes to about
 * 0..1 and measures hue in sixths of a turn. RgbFromHsl rebuilds the smallest and largest channels
 * from lightness and saturation, then uses the hue to place the third between them.
 */
#include "processing/hsl.h"

#include <algorithm>

#include "processing/pixel_ops.h"

namespace vist {

Hsl HslOf(uint8_t r8, uint8_t g8, uint8_t b8) {
  const float r = r8 * 0.003921569f, g = g8 * 0.003921569f, b = b8 * 0.003921569f;
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  Hsl out;
  out.l = (mx + mn) / 2;
  if (mx == mn) return out;
  const float d = mx - mn;
  out.s = out.l <= 0.5f ? d / (mx + mn) : d / (2 - mx - mn);
  // A red maximum gives a hue of -1..1, so RgbFromHsl has a branch for negative hues: (255, 0,
  // 128) gives about -0.5.
  if (mx == r) out.h = (g - b) / d;
  else if (mx == g) out.h = (b - r) / d + 2;
  else out.h = (r - g) / d + 4;
  return out;
}

void RgbFromHsl(const Hsl& hsl, uint8_t rgb[3]) {
  const float h = hsl.h, s = hsl.s, l = hsl.l;
  if (s == 0) {
    rgb[0] = rgb[1] = rgb[2] = ClampTrunc(l * 255);
    return;
  }
  const float t1 = l <= 0.5f ? l * (1 - s) : l - (1 - l) * s;
  const float t2 = 2 * l - t1;
  const float r = t2 - t1;
  float R, G, B;
  if (h < 1) {
    R = t2;
    if (h >= 0) {
      G = t1 + r * h;
      B = t1;
    } else {
      G = t1;
      B = t1 - r * h;
    }
  } else if (h < 3) {
    G = t2;
    if (h < 2) {
      R = t1 + r * (2 - h);
      B = t1;
    } else {
      R = t1;
      B = t1 + r * (h - 2);
    }
  } else {
    B = t2;
    if (h < 4) {
      R = t1;
      G = t1 + r * (4 - h);
    } else {
      R = t1 + r * (h - 4);
      G = t1;
    }
  }
  rgb[0] = ClampTrunc(R * 255);
  rgb[1] = ClampTrunc(G * 255);
  rgb[2] = ClampTrunc(B * 255);
}

}  // namespace vist
