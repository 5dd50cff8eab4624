#include "textnorm/src/itn/en/cardinal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace textnorm {
namespace cardinal_test {

struct Case {
  const char* spoken;
  std::optional<std::string> written;
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.spoken << '"'; }

class PlainCardinal : public ::testing::TestWithParam<Case> {};

TEST_P(PlainCardinal, WritesDigits) {
  EXPECT_EQ(normalize_cardinal(GetParam().spoken, parse_cardinal), GetParam().written);
}

const std::string kThirtyEightNines(38, '9');

std::string repeated(const char* word, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += std::string(i ? " " : "") + word;
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Readings, PlainCardinal,
    ::testing::Values(
        Case{"one hundred and five", "105"}, Case{"a thousand and one", "1001"},
        Case{"and", std::nullopt}, Case{"a", std::nullopt}, Case{"one two three", "123"},
        Case{"oh seven", "7"}, Case{"zero zero", "0"}, Case{"zero zero seven", "7"},
        Case{"oh", std::nullopt}, Case{"Zero", "Zero"}, Case{"Twelve", "Twelve"},
        Case{"TWELVE", "TWELVE"}, Case{"twelve", "12"}, Case{"Twelve thousand", "12000"},
        Case{"minus five", "-5"}, Case{"Negative twenty", "-20"}, Case{"minus zero", "-0"},
        Case{"minus", std::nullopt}, Case{"minus minus five", std::nullopt},
        Case{"twenty-five", std::nullopt}, Case{"twenty five", "25"},
        Case{"nineteen hundred eighty four", "1984"}, Case{"nineteen eighty four", "103"},
        Case{"twenty hundred five", "2005"}, Case{"nineteen hundred one two", "1912"},
        Case{"one hundred thousand", "100000"}, Case{"one million two hundred thousand", "1200000"},
        Case{"two crore fifty lakh", "25000000"}, Case{"five lakh", "500000"},
        Case{"one crore", "10000000"}, Case{"one sextillion", "1000000000000000000000"},
        Case{"hundred", "100"}, Case{"a hundred", "100"}, Case{"  twenty\u00a0", "20"},
        Case{"TWENTY\u2003ONE", "21"}, Case{"one twenty", "21"}, Case{"thousands", std::nullopt},
        Case{"", std::nullopt},
        Case{"one hundred twenty three thousand four hundred fifty six", "123456"}));

// Faults: misplaced "and"/"a", scales that only multiplied their last group, the hundreds rule
// taking a whole scale as its rest, trailing "o" read as a zero (it starts "o clock" or is the
// letter: "at five o clock" read "at 50 clock"), and 128-bit overflow.
INSTANTIATE_TEST_SUITE_P(
    Faults, PlainCardinal,
    ::testing::Values(Case{"one and two", std::nullopt}, Case{"a two", std::nullopt},
                      Case{"two and", std::nullopt}, Case{"and five", std::nullopt},
                      Case{"five thousand million", "5000000000"},
                      Case{"fifteen hundred thousand", "1500000"},
                      Case{"one thousand five million", "1005000000"}, Case{"five o", std::nullopt},
                      Case{"one two o", std::nullopt}, Case{"five oh", "50"},
                      Case{"nine o five", "905"}));

// Fault: two tens words in a row were added up ("twenty twenty" gave 40, "sixty sixty" 120); they
// are two numbers or a year, never one sum, wherever they stand in the number.
INSTANTIATE_TEST_SUITE_P(
    TensPairs, PlainCardinal,
    ::testing::Values(Case{"twenty twenty", std::nullopt}, Case{"sixty sixty", std::nullopt},
                      Case{"twenty thirty", std::nullopt}, Case{"twenty twenty one", std::nullopt},
                      Case{"five hundred ninety ninety", std::nullopt},
                      Case{"minus forty forty", std::nullopt}, Case{"ninety nine", "99"},
                      Case{"sixty thousand sixty", "60060"}));

TEST(CardinalRange, ThirtyEightNinesReadAndThirtyNineOverflow) {
  EXPECT_EQ(normalize_cardinal(repeated("nine", 38), parse_cardinal), kThirtyEightNines);
  EXPECT_EQ(normalize_cardinal(repeated("nine", 39), parse_cardinal), std::nullopt);
}

TEST(CardinalRange, OverflowingScalesAreNoValue) {
  // Beyond 2^127 by growing scales and by a long run of "hundred".
  EXPECT_EQ(parse_cardinal("thousand million billion trillion quadrillion quintillion"),
            std::nullopt);
  EXPECT_EQ(parse_cardinal(repeated("hundred", 40)), std::nullopt);
  EXPECT_TRUE(parse_cardinal(repeated("hundred", 19)).has_value());
}

TEST(CardinalRange, SixtyFourBitReaderDeclinesWiderValues) {
  EXPECT_EQ(parse_cardinal_64("nine quintillion"), 9000000000000000000);
  EXPECT_EQ(parse_cardinal_64("ten quintillion"), std::nullopt);
}

class GroupedCardinal : public ::testing::TestWithParam<Case> {};

TEST_P(GroupedCardinal, ReadsGroupsAsDigits) {
  EXPECT_EQ(normalize_cardinal(GetParam().spoken, parse_cardinal_grouped), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, GroupedCardinal,
    ::testing::Values(Case{"nineteen eighty four", "1984"}, Case{"twenty twenty four", "2024"},
                      Case{"eleven twelve", "1112"}, Case{"twenty zero five", "2005"},
                      Case{"twenty five", "25"}, Case{"nineteen hundred", "1900"},
                      Case{"two thousand five", "2005"}, Case{"one two", "12"},
                      Case{"nineteen hundred eighty four", "1984"},
                      Case{"nineteen pounds", std::nullopt}, Case{"one and two", std::nullopt}));

TEST(GroupedCardinal, GroupsBeyond128BitsAreNoValue) {
  EXPECT_EQ(parse_cardinal_grouped(repeated("ninety nine", 20)), std::nullopt);
}

}  // namespace cardinal_test
}  // namespace textnorm
