// Numbers in text as a person writes them: no float noise, no trailing zeros,
// and read back the same whatever the process's locale says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vist {

// Six significant digits (what a float carries), never in exponent form, with
// trailing zeros and a bare point dropped: 0.2f -> "0.2", 255 -> "255",
// -1.400001f -> "-1.4", 0 -> "0", 1234.5678 -> "1234.57". Not a number and
// the infinities give "nan", "inf" and "-inf". Always a decimal point: the
// GUI runs under the person's locale (GTK sets it), and a German one must not
// turn 0.2 into "0,200000" on screen or in a file.
std::string FormatNumber(double value);

// `decimals` digits after a point, always a point ("25.00" for a progress
// meter, which keeps its width as it moves), whatever the locale.
std::string FormatFixed(double value, int decimals);

// While it lives, printf-style formatting on this thread uses the "C" locale
// (a point, no grouping), whatever locale the process runs under: for texts
// still made with a printf format (log lines, error reasons).
class CLocaleScope {
 public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  void* before_;  // the thread's locale_t before
};

// A number typed by a person or read from a file, read the same in every
// locale: an optional sign, digits with at most one decimal point or comma
// ("0.3" and "0,3" are both 0.3; ".5" and "5." are fine), an optional
// exponent ("1e-3"). Blanks around it are ignored; anything else (empty
// text, "12abc", "1.000,5", "nan", "inf", a value beyond a double) is no
// number: nullopt, and `value` is left as it was.
std::optional<double> ParseNumber(std::string_view text);
bool ParseNumber(std::string_view text, double& value);

// A whole number: an optional sign and digits only (blanks around ignored),
// within long long. "3.0", "1,000" and "12px" are refused: a count or a size
// written with a separator is more likely a mistake than a whole number.
std::optional<long long> ParseWholeNumber(std::string_view text);
bool ParseWholeNumber(std::string_view text, long long& value);

// What a person is told when `text` was refused as a number:
// "\"12abc\" is not a number".
std::string NotANumberText(std::string_view text);

}  // namespace vist
