#include "textnorm/src/itn/en/ordinal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace textnorm {
namespace ordinal_test {

struct Case {
  const char* spoken;
  std::optional<std::string> written;
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.spoken << '"'; }

class Ordinal : public ::testing::TestWithParam<Case> {};

TEST_P(Ordinal, WritesDigitsAndSuffix) {
  EXPECT_EQ(normalize_ordinal(GetParam().spoken), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, Ordinal,
    ::testing::Values(Case{"first", "1st"}, Case{"twenty second", "22nd"},
                      Case{"one hundred eleventh", "111th"}, Case{"two thousandth", "2000th"},
                      Case{"zeroth", "0th"}, Case{"eleventh", "11th"}, Case{"twelfth", "12th"},
                      Case{"thirteenth", "13th"}, Case{"twenty third", "23rd"},
                      Case{"one hundred twelfth", "112th"}, Case{"one hundred first", "101st"},
                      Case{"hundredth", "100th"}, Case{"a hundredth", std::nullopt},
                      Case{"two hundred and fifth", "205th"}, Case{"First", "1st"},
                      Case{"FIRST", "1st"}, Case{"fifth grade", std::nullopt},
                      Case{"five", std::nullopt}, Case{"two hundredth", "200th"},
                      Case{"five thousandth", "5000th"}, Case{"one thousand twentieth", "1020th"},
                      Case{"twenty eleventh", std::nullopt}, Case{"twenty twentieth", std::nullopt},
                      Case{"", std::nullopt}, Case{"seven hundred millionth", "700000000th"}));

// Faults: a scale ordinal multiplied every group before it, and values beyond 64 bits.
INSTANTIATE_TEST_SUITE_P(Faults, Ordinal,
                         ::testing::Values(Case{"one thousand two hundredth", "1200th"},
                                           Case{"five million three thousandth", "5003000th"},
                                           Case{"twenty quintillion first", std::nullopt},
                                           Case{"ten thousand million billionth", std::nullopt}));

}  // namespace ordinal_test
}  // namespace textnorm
