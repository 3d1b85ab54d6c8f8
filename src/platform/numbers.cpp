#include "platform/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vist {

std::string FormatNumber(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  constexpr int kSignificant = 6;
  const double magnitude = std::fabs(value);
  // Digits after the point: what is left of the six once the whole part has
  // taken its own; below 1 the six all go after the point.
  int decimals = kSignificant;
  if (magnitude >= 1) decimals = std::max(0, kSignificant - 1 - static_cast<int>(std::floor(std::log10(magnitude))));
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string text = buf;
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

}  // namespace vist
