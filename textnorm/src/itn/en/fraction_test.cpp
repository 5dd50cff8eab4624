#include "textnorm/src/itn/en/fraction.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace textnorm {
namespace fraction_test {

struct Case {
  const char* spoken;
  std::optional<std::string> written;
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.spoken << '"'; }

class Fraction : public ::testing::TestWithParam<Case> {};

TEST_P(Fraction, WritesNumeratorAndDenominator) {
  EXPECT_EQ(normalize_fraction(GetParam().spoken), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, Fraction,
    ::testing::Values(Case{"one half", "1/2"}, Case{"three quarters", "3/4"},
                      Case{"three fourths", "3/4"}, Case{"two thirds", "2/3"},
                      Case{"one thirds", "1/3"}, Case{"two third", std::nullopt},
                      Case{"one hundredth", std::nullopt}, Case{"three hundredths", "3/100"},
                      Case{"one thousandths", "1/1000"}, Case{"twenty one hundredths", "21/100"},
                      Case{"seven sixteenths", "7/16"}, Case{"a half", std::nullopt},
                      Case{"zero halves", std::nullopt}, Case{"half", std::nullopt},
                      Case{"second half", std::nullopt}, Case{"three seconds", std::nullopt},
                      Case{"One Half", "1/2"}, Case{"one hundred and three quarters", "103/4"},
                      Case{"twenty quintillion halves", std::nullopt}));

// Fault: the whole number of a mixed number was dropped ("one and a half" gave "1/2").
INSTANTIATE_TEST_SUITE_P(Faults, Fraction,
                         ::testing::Values(Case{"one and a half", "1 1/2"},
                                           Case{"two and three quarters", "2 3/4"},
                                           Case{"one hundred and five and a half", "105 1/2"},
                                           Case{"two and three quarter", std::nullopt},
                                           Case{"zero and a half", std::nullopt},
                                           Case{"and a half", std::nullopt},
                                           Case{"one and a one half", std::nullopt}));

}  // namespace fraction_test
}  // namespace textnorm
