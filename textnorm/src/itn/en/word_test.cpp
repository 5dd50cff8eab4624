#include "textnorm/src/itn/en/word.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace textnorm {
namespace word_test {

struct Case {
  const char* spoken;
  std::optional<std::string> written;
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.spoken << '"'; }

class Word : public ::testing::TestWithParam<Case> {};

TEST_P(Word, WritesCodesAndMarkedNumbers) {
  EXPECT_EQ(normalize_word(GetParam().spoken), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, Word,
    ::testing::Values(Case{"b twelve", "b12"}, Case{"A B seven", "AB7"}, Case{"B five", "B5"},
                      Case{"b5 five", std::nullopt}, Case{"twelve", std::nullopt},
                      Case{"b one hundred", std::nullopt}, Case{"b twenty five", std::nullopt},
                      Case{"twenty five.", "25 ."}, Case{"minus three!", "-3 !"},
                      Case{"twenty.", "20 ."}, Case{".", std::nullopt},
                      Case{"twenty five..", std::nullopt}, Case{"zero!", "zero !"},
                      Case{"seven pm", std::nullopt}, Case{"b twenty", "b20"},
                      Case{"", std::nullopt}));

// Faults: a bare scale word completed a code ("a hundred" gave "a100"), and a number beyond
// 64 bits kept its low bits.
INSTANTIATE_TEST_SUITE_P(Faults, Word,
                         ::testing::Values(Case{"a hundred", std::nullopt},
                                           Case{"x thousand", std::nullopt},
                                           Case{"b sextillion", std::nullopt}));

}  // namespace word_test
}  // namespace textnorm
