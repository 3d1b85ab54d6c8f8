// Numbers in text as a person writes them: no float noise, no trailing zeros.
#pragma once

#include <string>

namespace vist {

// Six significant digits (what a float carries), never in exponent form, with
// trailing zeros and a bare point dropped: 0.2f -> "0.2", 255 -> "255",
// -1.400001f -> "-1.4", 0 -> "0", 1234.5678 -> "1234.57". Not a number and
// the infinities give "nan", "inf" and "-inf".
std::string FormatNumber(double value);

}  // namespace vist
