#include "textnorm/src/tn/en/symbols.h"

#include <gtest/gtest.h>

namespace symbols_test {
namespace {

struct Case {
  const char* span;
  std::optional<std::string> spoken;
};

// Before a number "#" is the number sign, which English speakers read "number" ("we're #1");
// anywhere else it is "hash". The number after it is read as any other stretch of digits.
TEST(Symbols, TheSignBeforeANumberIsSaidNumberAndHashElsewhere) {
  const Case cases[] = {
      {"#1", "number one"},
      {"#01", "number zero one"},
      {"#12345", "number one two three four five"},
      {"#2024", "number two thousand twenty four"},
      {"5#", "five hash"},
      {"#", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(textnorm::tn_symbols(c.span), c.spoken) << c.span;
}

TEST(Symbols, ReadsTokensWithDigitsAndSymbols) {
  const Case cases[] = {
      {"R2D2", "R two D two"},
      {"MP3", "MP three"},
      {"A380", "A three eight zero"},
      {"X1000", "X one thousand"},
      {"B52", "B fifty two"},
      {"A08", "A zero eight"},
      {"R&D2", "R and D two"},
      {"COVID-19", "COVID-nineteen"},
      {"24/7", "twenty four/seven"},
      {"1+1=2", "one plus one equals two"},
      {"5/h", "five per H"},
      {"60/m", "sixty per M"},
      {"5/hr", "five/hr"},
      {"€5", "euro five"},
      // A round number too long for 64 bits is read digit by digit.
      {"X10000000000000000000",
       "X one zero zero zero zero zero zero zero zero zero zero zero zero zero zero zero zero zero "
       "zero zero"},
      {"B2", std::nullopt},
      {"MP1", std::nullopt},
      {"AB0", std::nullopt},
      {"A+", std::nullopt},
      {"R&D", std::nullopt},
      {"3.5%", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(textnorm::tn_symbols(c.span), c.spoken) << c.span;
}

TEST(Symbols, SpellsTokensPieceByPiece) {
  const Case cases[] = {
      {"A++", "A plus plus"},
      {"AT&T", "AT and T"},
      {"user_name", "user underscore name"},
      {"x^2", "x circumflex two"},
      {"©2024", "copyright two zero two four"},
      {"a|b", "a vertical bar b"},
      {"abc123", "abc one two three"},
      {"25°", "two five degree"},
      {"ABC123", std::nullopt},
      {"abc", std::nullopt},
      {"e-mail", std::nullopt},
      {"3.14", std::nullopt},
      {"what?", std::nullopt},
      {"and/or", std::nullopt},
      {"AND/OR", std::nullopt},
      {"a b", std::nullopt},
      {"a\u00A0b", std::nullopt},
      {"a\xff"
       "b",
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(textnorm::tn_symbol_words(c.span), c.spoken) << c.span;
}

}  // namespace
}  // namespace symbols_test
