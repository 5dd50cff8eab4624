#include "textnorm/src/tn/en/date.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <memory>

namespace date_test {
namespace {

struct Case {
  const char* span;
  std::optional<std::string> spoken;
};

TEST(Date, YearsAreSpokenAsIcusYearSpellOutSaysThem) {
  UErrorCode status = U_ZERO_ERROR;
  icu::RuleBasedNumberFormat format(icu::URBNF_SPELLOUT, icu::Locale::getUS(), status);
  format.setDefaultRuleSet(icu::UnicodeString::fromUTF8("%spellout-numbering-year"), status);
  ASSERT_TRUE(U_SUCCESS(status));
  for (std::uint64_t year = 1000; year <= 9999; ++year) {
    // ICU says "one thousand one" where a year of 1001 is "ten oh one"; only 2001-2009 agree.
    if (year % 100 >= 1 && year % 100 <= 9 && year % 1000 < 10 && (year < 2001 || year > 2009)) {
      continue;
    }
    icu::UnicodeString text;
    format.format(static_cast<int64_t>(year), text);
    std::string expected;
    text.findAndReplace("-", " ").toUTF8String(expected);
    ASSERT_EQ(textnorm::year_words(year), expected) << year;
  }
  const struct {
    std::uint64_t year;
    const char* words;
  } years[] = {{0, "zero"},
               {7, "seven"},
               {900, "nine hundred"},
               {950, "nine fifty"},
               {905, "nine oh five"},
               {1001, "ten oh one"},
               {3005, "thirty oh five"},
               {2100, "twenty one hundred"}};
  for (const auto& y : years) EXPECT_EQ(textnorm::year_words(y.year), y.words);
}

TEST(Date, ReadsDecadesTextualAndNumericDatesQuartersErasAndYears) {
  const Case cases[] = {
      {"1990s", "nineteen nineties"},
      {"1990's", "nineteen nineties"},
      {"1900s", "nineteen hundreds"},
      {"2000s", "two thousands"},
      {"2010s", "twenty tens"},
      {"'90s", "nineties"},
      {"20s", "twenties"},
      {"1995s", std::nullopt},
      {"00s", std::nullopt},
      {"the 5th March", "the fifth of march"},
      {"January 1, 2024", "january first, twenty twenty four"},
      {"January 1 2024", "january first twenty twenty four"},
      {"1 January 2024", "the first of january twenty twenty four"},
      {"Jan. 5", "january fifth"},
      {"5 May", "the fifth of may"},
      {"March 3rd 2024", "march third twenty twenty four"},
      {"march 10", std::nullopt},
      {"may 2", std::nullopt},
      {"Sept 3", "september third"},
      {"March 2024", std::nullopt},
      {"Jan/15/2024", "january fifteenth twenty twenty four"},
      {"2024-01-15", "january fifteenth twenty twenty four"},
      {"01/15/2024", "january fifteenth twenty twenty four"},
      {"12/25/24", "december twenty fifth twenty four"},
      {"15/01/2024", "the fifteenth of january twenty twenty four"},
      {"15.01.2024", "the fifteenth of january twenty twenty four"},
      {"05/06/2024", "may sixth twenty twenty four"},
      {"13/06/2024", "the thirteenth of june twenty twenty four"},
      {"1/2/05", "january second zero five"},
      {"02/31/2024", "february thirty first twenty twenty four"},
      {"13/13/2024", std::nullopt},
      {"3Q2024", "the third quarter of twenty twenty four"},
      {"3Q24", "the third quarter of twenty four"},
      {"4q 99", "the fourth quarter of ninety nine"},
      {"Q3 2024", std::nullopt},
      {"44 BC", "forty four BC"},
      {"1066 a.d.", "ten sixty six AD"},
      {"1999", "nineteen ninety nine"},
      {"1066", "ten sixty six"},
      {"2000", std::nullopt},
      {"2150", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(textnorm::tn_date(c.span), c.spoken) << c.span;
  EXPECT_EQ(textnorm::parse_day("3th"), 3u);
  EXPECT_EQ(textnorm::parse_day("32"), std::nullopt);
  EXPECT_EQ(textnorm::short_year_words("05"), "zero five");
  EXPECT_EQ(textnorm::short_year_words("123"), std::nullopt);
}

}  // namespace
}  // namespace date_test
