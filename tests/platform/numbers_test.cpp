#include <gtest/gtest.h>

#include <limits>

#include "platform/numbers.h"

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
}

}  // namespace
}  // namespace vist
