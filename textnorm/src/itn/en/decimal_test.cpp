#include "textnorm/src/itn/en/decimal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace textnorm {
namespace decimal_test {

struct Case {
  const char* spoken;
  std::optional<std::string> written;
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.spoken << '"'; }

class Decimal : public ::testing::TestWithParam<Case> {};

TEST_P(Decimal, WritesThePoint) {
  EXPECT_EQ(normalize_decimal(GetParam().spoken), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, Decimal,
    ::testing::Values(Case{"three point one four", "3.14"}, Case{"zero point five", "0.5"},
                      Case{"point five", ".5"}, Case{"minus point five", "-.5"},
                      Case{"negative two point oh five", "-2.05"}, Case{"two point fifty", "2.50"},
                      Case{"one two point five", "12.5"}, Case{"one point", std::nullopt},
                      Case{"point", std::nullopt}, Case{"one point five point two", std::nullopt},
                      Case{"two point five million", "2.5 million"},
                      Case{"One point Five Billion", "1.5 Billion"},
                      Case{"five million", "5 million"}, Case{"Five Million", "5 Million"},
                      Case{"twenty thousand", "20 thousand"},
                      Case{"one hundred twenty trillion", "120 trillion"},
                      Case{"two thousand", "2 thousand"}, Case{"two thousand five", std::nullopt},
                      Case{"a million", std::nullopt}, Case{"minus two million", std::nullopt},
                      Case{"minus one point five million", "-1.5 million"},
                      Case{"fivemillion", "5 million"}, Case{"  three point one  ", "3.1"},
                      Case{"five", std::nullopt}, Case{"", std::nullopt}));

// Faults: fraction words after "point" read one by one ("1.205"), scale words as fraction
// digits, an "and" before the number read away, and whole parts beyond 64 bits.
INSTANTIATE_TEST_SUITE_P(Faults, Decimal,
                         ::testing::Values(Case{"one point twenty five", "1.25"},
                                           Case{"one point fifteen", "1.15"},
                                           Case{"four point twenty oh five", "4.2005"},
                                           Case{"two point one hundred", std::nullopt},
                                           Case{"one point five quadrillion", std::nullopt},
                                           Case{"and two million", std::nullopt},
                                           Case{"watched and two million", std::nullopt},
                                           Case{"twenty quintillion point five", std::nullopt},
                                           Case{"twenty quintillion thousand", std::nullopt}));

// Fault: a number of several scales was cut at its last ("1000234 thousand"); it is left whole
// to the cardinal class, while a scale after a smaller one still scales the whole number.
INSTANTIATE_TEST_SUITE_P(SeveralScales, Decimal,
                         ::testing::Values(Case{"one million two hundred thirty four thousand",
                                                std::nullopt},
                                           Case{"two billion three hundred million", std::nullopt},
                                           Case{"one trillion five billion", std::nullopt},
                                           Case{"five thousand million", "5000 million"},
                                           Case{"two hundred thousand", "200 thousand"}));

}  // namespace decimal_test
}  // namespace textnorm
