#include "platform/text/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/decimal_comma_locale.h"

namespace platform::text {
namespace {

std::string printed(const char* format, int precision, double value) {
  char text[512];
  std::snprintf(text, sizeof text, format, precision, value);
  return text;
}

const struct NumberCase {
  double value;
  int precision;
  const char* fixed;
  const char* significant;
} kCases[] = {
    {0.25, 2, "0.25", "0.25"},
    {1234567.5, 1, "1234567.5", "1e+06"},
    {512.25, 1, "512.2", "5e+02"},  // a tie rounds to even, as printf does
    {0.000001, 9, "0.000001000", "1e-06"},
    {1.0 / 3, 17, "0.33333333333333331", "0.33333333333333331"},
    {-2.5, 0, "-2", "-2"},
    {44100, 17, "44100.00000000000000000", "44100"},
    {std::numeric_limits<double>::infinity(), 1, "inf", "inf"},
};

TEST(NumberTextTest, WritesWhatPrintfWritesInTheCLocale) {
  for (const NumberCase& c : kCases) {
    EXPECT_EQ(fixedPointText(c.value, c.precision), c.fixed) << c.value;
    EXPECT_EQ(fixedPointText(c.value, c.precision), printed("%.*f", c.precision, c.value));
    EXPECT_EQ(significantDigitsText(c.value, c.precision), c.significant) << c.value;
    EXPECT_EQ(significantDigitsText(c.value, c.precision), printed("%.*g", c.precision, c.value));
  }
  // Longer than any first guess at the length.
  EXPECT_EQ(fixedPointText(1e300, 2), printed("%.*f", 2, 1e300));
}

TEST(NumberTextTest, RoundTripTextIsTheShortestThatReadsBack) {
  const struct {
    double value;
    const char* text;
  } doubles[] = {
      {16000, "16000.0"},
      {0.1, "0.1"},
      {2, "2.0"},
      {-0.0, "-0.0"},
      {10.0 / 3, "3.3333333333333335"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {9007199254740992.0, "9007199254740992.0"},
      {1e16, "1e+16"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : doubles) {
    EXPECT_EQ(roundTripText(c.value), c.text) << c.text;
    if (std::isfinite(c.value)) {
      const std::string text = roundTripText(c.value);
      double readBack = 0;
      std::from_chars(text.data(), text.data() + text.size(), readBack);
      EXPECT_EQ(readBack, c.value);
    }
  }
  // A float is written by its own shortest digits, not by those of the double it widens to.
  EXPECT_EQ(roundTripText(0.1f), "0.1");
  EXPECT_EQ(roundTripText(1.0f), "1.0");
  EXPECT_EQ(roundTripText(16777216.0f), "16777216.0");
  EXPECT_EQ(roundTripText(33554432.0f), "3.3554432e+07");
}

TEST(NumberTextTest, KeepsThePointUnderADecimalCommaLocale) {
  const platform::testing::DecimalCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << locale.whyInactive();
  ASSERT_EQ(printed("%.*f", 2, 1234.5), "1234,50");  // the locale is in force
  for (const NumberCase& c : kCases) {
    EXPECT_EQ(fixedPointText(c.value, c.precision), c.fixed) << c.value;
    EXPECT_EQ(significantDigitsText(c.value, c.precision), c.significant) << c.value;
  }
  EXPECT_EQ(roundTripText(1234.5), "1234.5");
}

}  // namespace
}  // namespace platform::text
