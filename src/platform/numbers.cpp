#include "platform/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include <locale.h>

namespace vist {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string FormatNumber(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  constexpr int kSignificant = 6;
  const double magnitude = std::fabs(value);
  // Digits after the point: what is left of the six once the whole part has
  // taken its own; below 1 the six all go after the point.
  int decimals = kSignificant;
  if (magnitude >= 1) decimals = std::max(0, kSignificant - 1 - static_cast<int>(std::floor(std::log10(magnitude))));
  // std::to_chars never looks at the locale, unlike printf's "%f".
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "nan";  // cannot happen: a finite double fits in 400 characters
  std::string text(buf, end);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

std::string FormatFixed(double value, int decimals) {
  if (!std::isfinite(value)) return FormatNumber(value);
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, std::max(0, decimals));
  if (ec != std::errc()) return FormatNumber(value);
  std::string text(buf, end);
  // "-0.00" is no amount a person writes.
  if (text[0] == '-' && text.find_first_of("123456789") == std::string::npos) text.erase(0, 1);
  return text;
}

CLocaleScope::CLocaleScope() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  before_ = c ? uselocale(c) : nullptr;
}

CLocaleScope::~CLocaleScope() {
  if (before_) uselocale(static_cast<locale_t>(before_));
}

std::optional<double> ParseNumber(std::string_view text) {
  const std::string_view s = Trim(text);
  // The grammar is checked here rather than left to from_chars, which takes
  // "inf" and "nan", no '+' and no comma. What passes is rewritten in the one
  // form from_chars reads: no '+', a point for the separator.
  std::string plain;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') plain += '-';
    ++i;
  }
  int digits = 0;
  bool separator = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (IsDigit(c)) {
      ++digits;
      plain += c;
    } else if ((c == '.' || c == ',') && !separator) {
      separator = true;
      plain += '.';
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) plain += s[i++];
    int exponentDigits = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i, ++exponentDigits) plain += s[i];
    if (exponentDigits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

bool ParseNumber(std::string_view text, double& value) {
  const std::optional<double> v = ParseNumber(text);
  if (v) value = *v;
  return v.has_value();
}

std::optional<long long> ParseWholeNumber(std::string_view text) {
  std::string_view s = Trim(text);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || !std::all_of(s.begin(), s.end(), IsDigit)) return std::nullopt;
  const std::string plain = (negative ? "-" : "") + std::string(s);
  long long value = 0;
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (ec != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
  return value;
}

bool ParseWholeNumber(std::string_view text, long long& value) {
  const std::optional<long long> v = ParseWholeNumber(text);
  if (v) value = *v;
  return v.has_value();
}

std::string NotANumberText(std::string_view text) { return "\"" + std::string(text) + "\" is not a number"; }

}  // namespace vist
