#include "textnorm/src/itn/en/money.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace textnorm {
namespace money_test {

struct Case {
  const char* spoken;
  std::optional<std::string> written;
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.spoken << '"'; }

class Money : public ::testing::TestWithParam<Case> {};

TEST_P(Money, WritesTheAmount) {
  EXPECT_EQ(normalize_money(GetParam().spoken), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, Money,
    ::testing::Values(
        Case{"five dollars and twenty cents", "$5.20"}, Case{"one dollar and five cents", "$1.05"},
        Case{"ten united states dollars and fifty cents", "$10.50"},
        Case{"five dollars twenty five", "$5.25"}, Case{"five dollars zero", std::nullopt},
        Case{"five dollars and twenty five cents", "$5.25"},
        Case{"five dollars twenty cents", "$5.20"}, Case{"three billion won", "₩3 billion"},
        Case{"five million yen", "¥5 million"},
        Case{"two point five billion yuan", "2.5 billion yuan"},
        Case{"seven million yuan", "7 million yuan"},
        Case{"two point five billion won", std::nullopt}, Case{"three billion yen", "¥3 billion"},
        Case{"Three Billion Yen", "¥3 billion"}, Case{"Three Billion dollars", "$3 Billion"},
        Case{"two point five million dollars", "$2.5 million"},
        Case{"five billion dollars", "$5 billion"}, Case{"Five Billion dollars", "$5 Billion"},
        Case{"three point five dollars", "$3.5"}, Case{"two point five zero dollars", "$2.50"},
        Case{"point five dollars", "$.5"}, Case{"two point five dollar", std::nullopt},
        Case{"one dollars", std::nullopt}, Case{"one dollar", "$1"}, Case{"two dollars", "$2"},
        Case{"a dollar", std::nullopt}, Case{"a million dollars", "$1000000"},
        Case{"twenty dollars", "$20"}, Case{"fifteen hundred dollars", "$1500"},
        Case{"twenty five hundred dollars", "$2500"}, Case{"nine ninety nine dollars", "$999"},
        Case{"one twenty dollars", "$120"}, Case{"one hundred twenty dollars", "$120"},
        Case{"four fifty dollars", "$450"}, Case{"five dollar", "$5"}, Case{"one cent", "$0.01"},
        Case{"one cents", "$0.01"}, Case{"twenty five cents", "$0.25"}, Case{"five cents", "$0.05"},
        Case{"fifty cents", "$0.50"}, Case{"five dollars and twenty", "$5.20"},
        Case{"five", std::nullopt}, Case{"dollars", std::nullopt}, Case{"", std::nullopt}));

// Faults: cents of a hundred or more written as "$2.100", amounts beyond 64 bits, a single
// dollar with cents read as two amounts, and a single cent after dollars left over ("$5.01 cent"
// in a sentence).
INSTANTIATE_TEST_SUITE_P(Faults, Money,
                         ::testing::Values(Case{"two dollars and one hundred cents", std::nullopt},
                                           Case{"one hundred cents", std::nullopt},
                                           Case{"five dollars one hundred cents", std::nullopt},
                                           Case{"twenty quintillion dollars", std::nullopt},
                                           Case{"twenty quintillion million won", std::nullopt},
                                           Case{"one dollar fifty cents", "$1.50"},
                                           Case{"one dollar five", "$1.05"},
                                           Case{"five dollars one cent", "$5.01"}));

}  // namespace money_test
}  // namespace textnorm
