// Hue, saturation and lightness of 8-bit colours, and back, as the
// saturation filter and the depth repair compute them.
#pragma once

#include <cstdint>

namespace vist {

struct Hsl {
  float h = 0, s = 0, l = 0;  // hue in sixths 0..6
};
Hsl HslOf(uint8_t r, uint8_t g, uint8_t b);
void RgbFromHsl(const Hsl& hsl, uint8_t rgb[3]);

}  // namespace vist
