#include <gtest/gtest.h>

#include "textnorm/src/tn/en/math.h"
#include "textnorm/src/tn/en/roman.h"

namespace math_roman_test {
namespace {

struct Case {
  const char* span;
  std::optional<std::string> spoken;
};

TEST(Math, ReadsEquationsAndKeepsVariablesAsWritten) {
  const Case cases[] = {
      {"2+2=4", "two plus two equals four"},
      {"x = 5", "x equals five"},
      {"X = y", "X equals y"},
      {"a*b=c", "a times b equals c"},
      {"10/2=5", "ten divided by two equals five"},
      {"-5 = x", "minus five equals x"},
      {"1.5+1=2.5", std::nullopt},
      {"E=mc2", std::nullopt},
      {"2+2", std::nullopt},
      {"3*4", std::nullopt},
      {"6 \u00D7 7 = 42", std::nullopt},
      {"99999999999999999999=1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(textnorm::tn_math(c.span), c.spoken) << c.span;
}

TEST(Roman, ReadsNumeralsAfterKeywordsAsNumbersAndAfterNamesAsOrdinals) {
  const Case cases[] = {
      {"Chapter IV", "Chapter four"},
      {"chapter iv", "chapter four"},
      {"part ii", "part two"},
      {"PART III", "PART three"},
      {"Henry VIII", "Henry the eighth"},
      {"Louis XIV", "Louis the fourteenth"},
      {"Elizabeth II", "Elizabeth the second"},
      {"Henry V", std::nullopt},
      {"War II", "War two"},
      {"war I", "war one"},
      {"Bowl LVII", "Bowl fifty seven"},
      {"Grade C", std::nullopt},
      {"class D", std::nullopt},
      {"McDonald II", std::nullopt},
      {"Chapter", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(textnorm::tn_roman(c.span), c.spoken) << c.span;
  EXPECT_EQ(textnorm::roman_value("IIII"), 4);
  EXPECT_EQ(textnorm::roman_value("IC"), 99);
  EXPECT_EQ(textnorm::roman_value("MCMXCIV"), 1994);
  EXPECT_EQ(textnorm::roman_value("mmxxiv"), 2024);
  EXPECT_EQ(textnorm::roman_value("XIZ"), std::nullopt);
}

}  // namespace
}  // namespace math_roman_test
