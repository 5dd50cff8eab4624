#include "textnorm/src/itn/en/date.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace textnorm {
namespace date_test {

struct Case {
  const char* spoken;
  std::optional<std::string> written;
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.spoken << '"'; }

class Date : public ::testing::TestWithParam<Case> {};

TEST_P(Date, WritesTheDate) { EXPECT_EQ(normalize_date(GetParam().spoken), GetParam().written); }

INSTANTIATE_TEST_SUITE_P(
    Readings, Date,
    ::testing::Values(Case{"first quarter of twenty twenty four", "Q1 2024"},
                      Case{"second quarter of twenty twenty one", "Q2 2021"},
                      Case{"first quarter of two thousand", "Q1 2000"},
                      Case{"fifth quarter of twenty twenty", std::nullopt},
                      Case{"nineteen eighty four b c", "1984BC"}, Case{"five hundred a d", "500AD"},
                      Case{"five hundred b c", "500BC"}, Case{"nineteen oh five bc", "1905BC"},
                      Case{"nineties", "90s"}, Case{"the nineties", std::nullopt},
                      Case{"nineteen nineties", "1990s"}, Case{"eighties", "80s"},
                      Case{"twenty one twenties", "2120s"}, Case{"ten twenties", "1020s"},
                      Case{"the fifth of march", "5 march"}, Case{"The Fifth of March", "5 March"},
                      Case{"the fifth of marching", std::nullopt},
                      Case{"the twenty first of may twenty twenty", "21 may 2020"},
                      Case{"march fifth twenty twenty", "march 5 2020"},
                      Case{"march fifth", "march 5"}, Case{"march five", "march 5"},
                      Case{"june nineteen ninety", "june 1990"},
                      Case{"March twenty twenty", "March 2020"}, Case{"june twenty", "june 20"},
                      Case{"june thirty two", std::nullopt},
                      Case{"january twenty first twenty twenty", "january 21 2020"},
                      Case{"twenty nineteen", "2019"}, Case{"nineteen forty", "1940"},
                      Case{"twenty twenty", "2020"}, Case{"twenty forty", std::nullopt},
                      Case{"twenty thirty", std::nullopt}, Case{"march sixty sixty", std::nullopt},
                      Case{"twenty ten", "2010"}, Case{"eleven eleven", "1111"},
                      Case{"nineteen eighty four", "1984"}, Case{"twenty twenty one", "2021"},
                      Case{"two thousand and five", "2005"}, Case{"one thousand and five", "1005"},
                      Case{"nineteen", std::nullopt}, Case{"two thousand", "2000"},
                      Case{"nineteen hundred", std::nullopt}, Case{"", std::nullopt},
                      Case{"   ", std::nullopt}));

// Faults: the century reading of an era took any small rest ("fifty five b c" gave 5005BC), and
// years beyond 64 bits kept their low bits.
INSTANTIATE_TEST_SUITE_P(Faults, Date,
                         ::testing::Values(Case{"fifty five b c", "55BC"},
                                           Case{"three hundred five b c", "305BC"},
                                           Case{"twelve oh nine a d", "1209AD"},
                                           Case{"two thousand twenty quintillion", std::nullopt},
                                           Case{"twenty quintillion b c", std::nullopt}));

TEST(ParseYear, ReadsSpokenYears) {
  EXPECT_EQ(parse_year("nineteen oh five"), 1905u);
  EXPECT_EQ(parse_year("twenty o nine"), 2009u);
  EXPECT_EQ(parse_year("nineteen hundred"), 1900u);
  EXPECT_EQ(parse_year("two thousand and and five"), 2005u);
  EXPECT_EQ(parse_year("ninety nine"), std::nullopt);
  EXPECT_EQ(parse_year("ten thousand"), std::nullopt);
  EXPECT_EQ(parse_year(""), std::nullopt);
}

}  // namespace date_test
}  // namespace textnorm
