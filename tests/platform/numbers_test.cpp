#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <limits>
#include <optional>

#include "platform/numbers.h"
#include "support/fixtures.h"

namespace vist {
namespace {

TEST(FormatNumber, WritesWhatAPersonWrites) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {255, "255"},
      {0.2f, "0.2"},               // a float's noise does not show
      {-1.400001f, "-1.4"},        // the angle the rotation search reports
      {1.0f / 3.0f, "0.333333"},
      {123.4567, "123.457"},
      {-1234.5678, "-1234.57"},
      {1e7, "10000000"},           // large values stay whole, not 1e+07
      {0.000123456, "0.000123"},
      {0.0000001, "0"},
      {2.5, "2.5"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatNumber(c.value), c.text) << c.value;
  // The same under a locale that writes a decimal comma: what is shown and
  // what goes into files never depends on it.
  test::GermanLocale german(LC_ALL);
  ASSERT_TRUE(german.Active()) << german.Problem();
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  ASSERT_STREQ(probe, "0,5") << "the locale is not in force";
  for (const Case& c : cases) EXPECT_EQ(FormatNumber(c.value), c.text) << c.value << " under de_DE";
}

// One table for both readers, run in the C locale and under a German one: a
// reading must never depend on the process's locale.
TEST(ParseNumber, AcceptsWhatAPersonTypesAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<double> number;
    std::optional<long long> whole;
  };
  constexpr auto no = std::nullopt;
  const Case cases[] = {
      {"0.3", 0.3, no},
      {"0,3", 0.3, no},
      {"  -2.5 ", -2.5, no},
      {"+12", 12, 12},
      {"12", 12, 12},
      {"-7", -7, -7},
      {"\t40\n", 40, 40},
      {".5", 0.5, no},
      {",5", 0.5, no},
      {"5.", 5, no},
      {"1e-3", 0.001, no},
      {"2.5E2", 250, no},
      {"007", 7, 7},
      {"9223372036854775807", 9223372036854775807.0, 9223372036854775807LL},
      {"9223372036854775808", 9223372036854775808.0, no},  // beyond long long
      {"", no, no},
      {"   ", no, no},
      {"12abc", no, no},
      {"abc", no, no},
      {"0.3x", no, no},
      {"1.000,5", no, no},  // two separators
      {"1,2,3", no, no},
      {"1 000", no, no},
      {".", no, no},
      {",", no, no},
      {"-", no, no},
      {"+-1", no, no},
      {"--1", no, no},
      {"1e", no, no},
      {"1e+", no, no},
      {"e5", no, no},
      {"0x10", no, no},
      {"nan", no, no},
      {"inf", no, no},
      {"-infinity", no, no},
      {"1e999", no, no},  // beyond a double
      {"12px", no, no},
  };
  auto check = [&](const char* where) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(where) + ": '" + c.text + "'");
      const std::optional<double> got = ParseNumber(c.text);
      ASSERT_EQ(got.has_value(), c.number.has_value());
      if (got) {
        EXPECT_DOUBLE_EQ(*got, *c.number);
      }
      double kept = 42;
      EXPECT_EQ(ParseNumber(c.text, kept), c.number.has_value());
      if (!c.number) {
        EXPECT_EQ(kept, 42) << "a refused text must leave the value alone";
      }
      const std::optional<long long> whole = ParseWholeNumber(c.text);
      ASSERT_EQ(whole.has_value(), c.whole.has_value());
      if (whole) {
        EXPECT_EQ(*whole, *c.whole);
      }
    }
  };
  check("C locale");
  test::GermanLocale german(LC_ALL);
  ASSERT_TRUE(german.Active()) << german.Problem();
  check("de_DE");
}

}  // namespace
}  // namespace vist
