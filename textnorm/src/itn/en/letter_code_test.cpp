#include "textnorm/src/itn/en/letter_code.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace textnorm {
namespace letter_code_test {

struct Case {
  const char* spoken;
  std::optional<std::string> written;
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.spoken << '"'; }

class LetterCode : public ::testing::TestWithParam<Case> {};

TEST_P(LetterCode, WritesTheCode) {
  EXPECT_EQ(read_letter_code(GetParam().spoken), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, LetterCode,
    ::testing::Values(Case{"r t x four zero nine zero", "RTX 4090"},
                      Case{"R T X four zero nine zero", "RTX 4090"},
                      Case{"g t x ten eighty", "GTX 1080"}, Case{"u s b three", "USB 3"},
                      Case{"a b c one two three", "abc 123"},
                      Case{"A B C one two three", "abc 123"}, Case{"one a two", "1a2"},
                      Case{"five x seven", "5x7"}, Case{"model a one", "model a 1"},
                      Case{"four zero nine zero r t x", "4090RTX"}, Case{"a b c", std::nullopt},
                      Case{"o one", std::nullopt}, Case{"twenty zero b", "200b"},
                      Case{"b twenty twenty", "b 2020"}, Case{"b twenty five", "b 25"},
                      Case{"Model B one hundred", "Model b 1 hundred"},
                      Case{"five", std::nullopt}));

// Fault: a number was glued to the word before it ("size5x7", "we have b25 apples").
INSTANTIATE_TEST_SUITE_P(Faults, LetterCode,
                         ::testing::Values(Case{"size five x seven", "size 5x7"},
                                           Case{"we have b twenty five apples",
                                                "we have b 25 apples"},
                                           Case{"type c twenty", "type c 20"}));

// Fault: a letter among words was taken for a code and lower-cased, the numbers around it
// written as digits: "one and a half" gave "1 and a half", "I have two" "i have 2".
INSTANTIATE_TEST_SUITE_P(LettersAmongWords, LetterCode,
                         ::testing::Values(Case{"one and a half", std::nullopt},
                                           Case{"I have one and a half apples", std::nullopt},
                                           Case{"I have two", std::nullopt},
                                           Case{"I saw b twelve", "I saw b 12"},
                                           Case{"I saw model a one", "I saw model a 1"}));

}  // namespace letter_code_test
}  // namespace textnorm
