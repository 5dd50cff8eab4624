#include <gtest/gtest.h>

#include <string_view>

#include "textnorm/src/lib/cascades.h"

namespace textnorm {
namespace {

// Written text read aloud by the written-to-spoken cascade and written again by the
// spoken-to-written one: what both sides' tables share comes back as it was written, or in the
// form the spoken-to-written side writes for it (a lone "zero" stays a word, a round number
// keeps its scale word: "1 million"). No class may take the numbers of "one dollar fifty cents" for
// the digits of a telephone number ("150").
struct RoundTripCase {
  std::string_view written;
  std::string_view writtenAgain;  // empty: `written` itself
};

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, SpokenFormIsWrittenBackAsWritten) {
  const std::string spoken = tn_span(GetParam().written);
  const std::string_view expected =
      GetParam().writtenAgain.empty() ? GetParam().written : GetParam().writtenAgain;
  EXPECT_EQ(itn_span(spoken), expected) << GetParam().written << " -> " << spoken;
}

INSTANTIATE_TEST_SUITE_P(
    Cardinals, RoundTripTest,
    ::testing::Values(RoundTripCase{"0", "zero"}, RoundTripCase{"7", ""}, RoundTripCase{"13", ""},
                      RoundTripCase{"21", ""}, RoundTripCase{"100", ""}, RoundTripCase{"101", ""},
                      RoundTripCase{"110", ""}, RoundTripCase{"999", ""},
                      RoundTripCase{"1,000", "1000"}, RoundTripCase{"1,001", "1001"},
                      RoundTripCase{"1,234", "1234"}, RoundTripCase{"20,000", "20 thousand"},
                      RoundTripCase{"100,000", "100 thousand"}, RoundTripCase{"123,456", "123456"},
                      RoundTripCase{"1,000,000", "1 million"},
                      RoundTripCase{"1,234,567", "1234567"},
                      RoundTripCase{"1,000,000,000", "1 billion"},
                      RoundTripCase{"987,654,321,012", "987654321012"}, RoundTripCase{"-5", ""},
                      RoundTripCase{"-1,200", "-1200"}));

INSTANTIATE_TEST_SUITE_P(Ordinals, RoundTripTest,
                         ::testing::Values(RoundTripCase{"1st", ""}, RoundTripCase{"2nd", ""},
                                           RoundTripCase{"3rd", ""}, RoundTripCase{"4th", ""},
                                           RoundTripCase{"11th", ""}, RoundTripCase{"12th", ""},
                                           RoundTripCase{"13th", ""}, RoundTripCase{"21st", ""},
                                           RoundTripCase{"22nd", ""}, RoundTripCase{"23rd", ""},
                                           RoundTripCase{"100th", ""}, RoundTripCase{"101st", ""},
                                           RoundTripCase{"111th", ""},
                                           RoundTripCase{"1000th", ""}));

INSTANTIATE_TEST_SUITE_P(Decimals, RoundTripTest,
                         ::testing::Values(RoundTripCase{"3.14", ""}, RoundTripCase{"0.5", ""},
                                           RoundTripCase{"12.05", ""}, RoundTripCase{"-2.5", ""},
                                           RoundTripCase{"100.001", ""},
                                           RoundTripCase{"2.50", ""}));

INSTANTIATE_TEST_SUITE_P(Dollars, RoundTripTest,
                         ::testing::Values(RoundTripCase{"$5", ""}, RoundTripCase{"$1", ""},
                                           RoundTripCase{"$1.50", ""}, RoundTripCase{"$0.99", ""},
                                           RoundTripCase{"$0.01", ""}, RoundTripCase{"$21.05", ""},
                                           RoundTripCase{"$1,234.56", "$1234.56"},
                                           RoundTripCase{"$1000000", "$1 million"}));

INSTANTIATE_TEST_SUITE_P(Units, RoundTripTest,
                         ::testing::Values(RoundTripCase{"5 km", ""}, RoundTripCase{"1 km", ""},
                                           RoundTripCase{"2.5 kg", ""}, RoundTripCase{"3 m", ""},
                                           RoundTripCase{"12 cm", ""}, RoundTripCase{"7 mm", ""},
                                           RoundTripCase{"100 mph", ""},
                                           RoundTripCase{"60 km/h", ""}, RoundTripCase{"6 ft", ""},
                                           RoundTripCase{"1 ft", ""}, RoundTripCase{"10 mi", ""},
                                           RoundTripCase{"500 g", ""}, RoundTripCase{"16 oz", ""},
                                           RoundTripCase{"20 ml", ""}, RoundTripCase{"2 l", ""},
                                           RoundTripCase{"3 h", ""}, RoundTripCase{"30 °C", ""},
                                           RoundTripCase{"451 °F", ""}, RoundTripCase{"50 %", ""},
                                           RoundTripCase{"2 m²", ""}, RoundTripCase{"8 m³", ""},
                                           RoundTripCase{"100 MHz", ""},
                                           RoundTripCase{"5 MB", ""}));

}  // namespace
}  // namespace textnorm
