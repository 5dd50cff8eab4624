// The classes turn a span away by its first or last word before reading it whole; these spans
// must still be read: edge words in capitals, edge words that only Unicode lower-casing turns
// into known words, and edges set off by other than ASCII white space.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "textnorm/src/itn/en/cardinal.h"
#include "textnorm/src/itn/en/date.h"
#include "textnorm/src/itn/en/decimal.h"
#include "textnorm/src/itn/en/fraction.h"
#include "textnorm/src/itn/en/measure.h"
#include "textnorm/src/itn/en/money.h"
#include "textnorm/src/itn/en/ordinal.h"
#include "textnorm/src/itn/en/spoken_text.h"
#include "textnorm/src/itn/en/time.h"

namespace textnorm {
namespace span_edge_words_test {

using Class = std::function<std::optional<std::string>(std::string_view)>;

struct Case {
  const char* name;
  Class normalize;
  const char* spoken;
  std::optional<std::string> written;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name << " \"" << c.spoken << '"'; }

std::optional<std::string> cardinal(std::string_view text) {
  return normalize_cardinal(text, parse_cardinal);
}

class SpanEdgeWords : public ::testing::TestWithParam<Case> {};

TEST_P(SpanEdgeWords, AreStillRead) {
  EXPECT_EQ(GetParam().normalize(GetParam().spoken), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, SpanEdgeWords,
    ::testing::Values(Case{"money", normalize_money, "Twenty Five DOLLARS", "$25"},
                      Case{"money", normalize_money, "five dollars and TWENTY", "$5.20"},
                      Case{"money", normalize_money, "five dollars and twenty cents\u00A0",
                           "$5.20"},
                      Case{"money", normalize_money, "five dollars for you", std::nullopt},
                      Case{"measure", normalize_measure, "five KILOGRAMS", "5 kg"},
                      Case{"measure", normalize_measure, "five \u212Aelvin", "5 K"},
                      Case{"measure", normalize_measure, "five kilograms of apples", std::nullopt},
                      Case{"ordinal", normalize_ordinal, "Twenty FIRST", "21st"},
                      Case{"fraction", normalize_fraction, "THREE QUARTERS", "3/4"},
                      Case{"date", normalize_date, "MARCH fifth", "MARCH 5"},
                      Case{"date", normalize_date, "In march", std::nullopt},
                      Case{"time", normalize_time, "ten thirty P M", "10:30 P.M."},
                      Case{"time", normalize_time, "ten thirty at home", std::nullopt},
                      Case{"decimal", normalize_decimal, "two point five MILLION", "2.5 MILLION"},
                      Case{"cardinal", cardinal, "MINUS five", "-5"},
                      Case{"cardinal", cardinal, "one la\u212Ah", "100000"},
                      Case{"cardinal", cardinal, "twenty\u00A0five", "25"},
                      Case{"cardinal", cardinal, "twenty five apples", std::nullopt}));

bool isKnownWord(std::string_view word) { return word == "known"; }

TEST(SpanEdgeWords, JudgeOnlyAsciiWordsAndLeaveTheRestToTheClass) {
  struct EdgeCase {
    const char* text;
    bool first;
    bool last;
  };
  for (const EdgeCase& c : {
           EdgeCase{"known words are KNOWN", true, true},
           EdgeCase{"  known \t", true, true},
           EdgeCase{"other words", false, false},
           EdgeCase{"", false, false},
           // Words with other than ASCII bytes, and no-break spaces, are the class's to judge.
           EdgeCase{"caf\u00E9 in between", true, false},
           EdgeCase{"other\u00A0words", true, true},
           EdgeCase{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false, false},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(first_word_may_be(c.text, isKnownWord), c.first);
    EXPECT_EQ(last_word_may_be(c.text, isKnownWord), c.last);
  }
}

}  // namespace span_edge_words_test
}  // namespace textnorm
