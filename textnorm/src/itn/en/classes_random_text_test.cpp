// Every class reads any text: random spans of the words the classes know, of stray bytes and of
// invalid UTF-8 end in a rewrite or a refusal, never in a crash (run it under the sanitizers).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "textnorm/src/itn/en/cardinal.h"
#include "textnorm/src/itn/en/date.h"
#include "textnorm/src/itn/en/decimal.h"
#include "textnorm/src/itn/en/electronic.h"
#include "textnorm/src/itn/en/fraction.h"
#include "textnorm/src/itn/en/letter_code.h"
#include "textnorm/src/itn/en/measure.h"
#include "textnorm/src/itn/en/money.h"
#include "textnorm/src/itn/en/ordinal.h"
#include "textnorm/src/itn/en/telephone.h"
#include "textnorm/src/itn/en/time.h"
#include "textnorm/src/itn/en/whitelist.h"
#include "textnorm/src/itn/en/word.h"

namespace textnorm {
namespace classes_random_text_test {

constexpr std::string_view kVocabulary[] = {
    "zero",    "oh",         "o",         "one",      "two",    "five",       "nine",
    "ten",     "eleven",     "nineteen",  "twenty",   "ninety", "hundred",    "thousand",
    "million", "sextillion", "lakh",      "a",        "and",    "minus",      "negative",
    "point",   "dot",        "at",        "dollars",  "dollar", "cents",      "cent",
    "won",     "yuan",       "half",      "quarters", "thirds", "hundredths", "first",
    "twenty",  "hundredth",  "billionth", "march",    "the",    "of",         "b",
    "c",       "a",          "d",         "x",        "r",      "t",          "p",
    "m",       "pm",         "g",         "quarter",  "past",   "to",         "o'clock",
    "minutes", "per",        "square",    "cubic",    "meters", "miles",      "hour",
    "kilo",    "watt",       "hours",     "ssn",      "is",     "plus",       "double",
    "triple",  "w",          "h",         "colon",    "slash",  "dash",       "underscore",
    "doctor",  "mister",     "seven",     "eleven",   "for",    "example",    "Zero",
    "TWELVE",  "É",          "İ",         "ẞ",        "\xC3",   "\xFF",       "\xE2\x80",
    "\u00a0",  "\u3000",     ",",         ".",        "!",      "'",          "\t"};

std::string random_text(std::mt19937& random) {
  std::uniform_int_distribution<int> length(0, 9);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kVocabulary) - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> coin(0, 19);
  std::string text;
  const int words = length(random);
  for (int i = 0; i < words; ++i) {
    if (i > 0 || coin(random) == 0) text += ' ';
    if (coin(random) == 0) {
      text += static_cast<char>(byte(random));
    } else {
      text += kVocabulary[pick(random)];
    }
  }
  return text;
}

TEST(ClassesOnRandomText, RewriteOrRefuseWithoutFailing) {
  std::mt19937 random(1217);
  for (int i = 0; i < 20000; ++i) {
    const std::string text = random_text(random);
    SCOPED_TRACE(text);
    normalize_cardinal(text, parse_cardinal);
    normalize_cardinal(text, parse_cardinal_grouped);
    normalize_ordinal(text);
    normalize_decimal(text);
    normalize_fraction(text);
    normalize_money(text);
    normalize_telephone(text);
    normalize_word(text);
    normalize_whitelist(text);
    normalize_date(text);
    normalize_time(text);
    normalize_measure(text);
    normalize_electronic(text);
    read_letter_code(text);
  }
}

TEST(ClassesOnEmptyText, EveryClassDeclines) {
  for (const std::string_view text : {"", " ", "\u00a0\t\u3000"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(normalize_cardinal(text, parse_cardinal));
    EXPECT_FALSE(normalize_cardinal(text, parse_cardinal_grouped));
    EXPECT_FALSE(normalize_ordinal(text));
    EXPECT_FALSE(normalize_decimal(text));
    EXPECT_FALSE(normalize_fraction(text));
    EXPECT_FALSE(normalize_money(text));
    EXPECT_FALSE(normalize_telephone(text));
    EXPECT_FALSE(normalize_word(text));
    EXPECT_FALSE(normalize_whitelist(text));
    EXPECT_FALSE(normalize_date(text));
    EXPECT_FALSE(normalize_time(text));
    EXPECT_FALSE(normalize_measure(text));
    EXPECT_FALSE(normalize_electronic(text));
  }
}

}  // namespace classes_random_text_test
}  // namespace textnorm
