#include "textnorm/src/itn/en/telephone.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace textnorm {
namespace telephone_test {

struct Case {
  const char* spoken;
  std::optional<std::string> written;
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.spoken << '"'; }

class Telephone : public ::testing::TestWithParam<Case> {};

TEST_P(Telephone, WritesTheNumber) {
  EXPECT_EQ(normalize_telephone(GetParam().spoken), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, Telephone,
    ::testing::Values(
        Case{"five five five one two three four", "555-1234"},
        Case{"five five five one two three four five six seven", "555-123-4567"},
        Case{"one five five five one two three four five six seven", "1 555-123-4567"},
        Case{"four four one two three four five six seven eight nine zero", "441 2345 6 7890"},
        Case{"nine one one", "911"}, Case{"one two", std::nullopt}, Case{"double oh seven", "007"},
        Case{"triple nine", "999"}, Case{"five five, five", std::nullopt},
        Case{"one point five", std::nullopt}, Case{"one hundred twenty three", std::nullopt},
        Case{"plus forty four seven nine one one one two three four five six", "+44 791-112-3456"},
        Case{"plus four four seven nine one one", "+44 791-1"}, Case{"plus nine", std::nullopt},
        Case{"plus one two", "+1 2"},
        Case{"ssn one two three four five six seven eight nine", "ssn is 123-45-6789"},
        Case{"my SSN is one two three four five six seven eight nine", "my SSN is 123-45-6789"},
        Case{"ssn one two three", std::nullopt}, Case{"classname", std::nullopt},
        Case{"one nine two dot one six eight dot one dot one", "192.168.1.1"},
        Case{"ten dot double oh dot five", "10.00.5"}, Case{"version two dot five", "version 2.5"},
        Case{"example dot com", std::nullopt}, Case{"one dot five", "1.5"},
        Case{"twenty five dot three", "25.3"}, Case{"one dot", std::nullopt},
        Case{"r t x four zero nine zero", "RTX 4090"}, Case{"hello", std::nullopt},
        Case{"", std::nullopt}));

// Fault: a pair of tens words was read as the digits of both ("twenty thirty" gave "203-0"); a
// code's letters still say where its pair belongs.
INSTANTIATE_TEST_SUITE_P(
    TensPairs, Telephone,
    ::testing::Values(Case{"twenty thirty", std::nullopt}, Case{"sixty sixty five", std::nullopt},
                      Case{"five five five twenty thirty", std::nullopt},
                      Case{"plus twenty thirty", std::nullopt},
                      Case{"twenty thirty dot five", std::nullopt},
                      Case{"ssn is one two three four five six seven fifty fifty", std::nullopt},
                      Case{"b twenty twenty", "b 2020"}));

// Faults: social security numbers of ten digits cut to nine, the code 1 read as 18, number runs
// in dotted numbers read digit by digit or skipped, scale words read as digits, and words that
// are no digits dropped from a telephone number.
INSTANTIATE_TEST_SUITE_P(
    Faults, Telephone,
    ::testing::Values(
        Case{"ssn is one two three four five six seven eight nine zero", std::nullopt},
        Case{"plus one eight zero zero five five five one two one two", "+1 800-555-1212"},
        Case{"plus seven four nine five one two three", "+7 495-123"},
        Case{"one hundred dot five", "100.5"}, Case{"two hundred fifty five dot zero", "255.0"},
        Case{"one two dot apple five", std::nullopt}, Case{"plus one hundred", std::nullopt},
        Case{"one dollar fifty cents", std::nullopt},
        Case{"call five five five one two three four", std::nullopt},
        Case{"plus one five five five one two three four dollars", std::nullopt}));

TEST(SpokenDigits, ReadsDigitWordsAndPairs) {
  EXPECT_EQ(spoken_digits("double oh seven"), "007");
  EXPECT_EQ(spoken_digits("triple five"), "555");
  EXPECT_EQ(spoken_digits("twenty five"), "25");
  EXPECT_EQ(spoken_digits("twenty zero"), "200");
  EXPECT_EQ(spoken_digits("plus four"), "4");
  EXPECT_EQ(spoken_digits("hello"), std::nullopt);
  // Fault: "one hundred" gave 1100.
  EXPECT_EQ(spoken_digits("one hundred"), std::nullopt);
}

}  // namespace telephone_test
}  // namespace textnorm
