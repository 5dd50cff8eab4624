#include "textnorm/src/tn/en/measure.h"

#include <gtest/gtest.h>

namespace measure_test {
namespace {

TEST(Measure, ReadsNumbersWithUnitsDimensionsAndRates) {
  const struct {
    const char* span;
    std::optional<std::string> spoken;
  } cases[] = {
      {"5 m", "five meters"},
      {"5 mm", "five millimeters"},
      {"5km", "five kilometers"},
      {"5 sq m", "five square meters"},
      {"1 km", "one kilometer"},
      {"-1 km", "minus one kilometer"},
      {"1.0 km", "one point zero kilometers"},
      {"1.5 km", "one point five kilometers"},
      {".5 l", "zero point five liters"},
      {"-0.5 °C", "minus zero point five degrees Celsius"},
      {"0 kg", "zero kilograms"},
      {"101 km", "one hundred and one kilometers"},
      {"1,234 km", "one thousand two hundred and thirty four kilometers"},
      {"50%", "fifty percent"},
      {"25°C", "twenty five degrees Celsius"},
      {"25 C", "twenty five degrees Celsius"},
      {"100 km/h", "one hundred kilometers per hour"},
      {"2 million km", "two million kilometers"},
      {"1 Million km", "one million kilometers"},
      {"1995 s", "one thousand nine hundred and ninety five seconds"},
      {"10x20 m2", "ten by twenty square meters"},
      {"10x20 m²", "ten by twenty square meters"},
      {"3X4 ft2", "three by four square feet"},
      {"2.5-inch", "two point five inch"},
      {"2.5-Inch", "two point five Inch"},
      {"1.5x", "one point five x"},
      {"1.5X", "one point five x"},
      {"1,000.25x", "one thousand point two five x"},
      // Only a decimal is a multiple; a whole number before "x" is none.
      {"3x", std::nullopt},
      {"-1.5x", std::nullopt},
      {"x", std::nullopt},
      // Only a minus signs a number; a count joined to its unit is no measure.
      {"+3.5%", std::nullopt},
      {"5-km", std::nullopt},
      {"60 mi/h", "sixty miles per hour"},
      {"5 mg/ml", "five milligrams per milliliter"},
      {"100/s", "one hundred per second"},
      {"5m", std::nullopt},
      {"1990 s", std::nullopt},
      {"10 x 20 m2", std::nullopt},
      {"5 kg/lightyear", std::nullopt},
      {"3-inch", std::nullopt},
      // A comma that separates no thousands makes no number.
      {"1,2,3 km", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(textnorm::tn_measure(c.span), c.spoken) << c.span;
}

TEST(Measure, UnitSuffixes) {
  EXPECT_TRUE(textnorm::unit_suffix_matches("5km", "km"));
  EXPECT_TRUE(textnorm::unit_suffix_matches("5 km", "km"));
  EXPECT_TRUE(textnorm::unit_suffix_matches("m", "m"));
  EXPECT_FALSE(textnorm::unit_suffix_matches("5m", "m"));
  EXPECT_FALSE(textnorm::unit_suffix_matches("5 mm", "m"));
  EXPECT_TRUE(textnorm::unit_suffix_matches("50%", "%"));
}

}  // namespace
}  // namespace measure_test
