#include <gtest/gtest.h>

#include "textnorm/src/tn/en/decimal.h"
#include "textnorm/src/tn/en/digit_groups.h"
#include "textnorm/src/tn/en/fraction.h"

namespace decimal_fraction_digit_groups_test {
namespace {

struct Case {
  const char* span;
  std::optional<std::string> spoken;
};

TEST(Decimal, ReadsTheFractionDigitByDigitAndKeepsTheMagnitudeAsWritten) {
  const Case cases[] = {
      {"3.14", "three point one four"},
      {"0.5", "zero point five"},
      {".5", "point five"},
      {"-.5", "minus point five"},
      {"-0.25", "minus zero point two five"},
      {"12.50", "twelve point five zero"},
      {"1.5 billion", "one point five billion"},
      {"1.5million", "one point five million"},
      {"-5 million", "minus five million"},
      {"2.5 K", "two point five K"},
      {"5.", std::nullopt},
      {"1,000.5", std::nullopt},
      {"+1.5", std::nullopt},
      {"1.5K", std::nullopt},
      {"1.5 Million", std::nullopt},
      {"5", std::nullopt},
      {"-5", std::nullopt},
      {"99999999999999999999.5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(textnorm::tn_decimal(c.span), c.spoken) << c.span;
}

TEST(Fraction, ReadsFractionsAndMixedNumbers) {
  const Case cases[] = {
      {"1/2", "one half"},
      {"3/2", "three halves"},
      {"2/3", "two thirds"},
      {"3/4", "three quarters"},
      {"1/4", "one quarter"},
      {"3 / 4", "three quarters"},
      {"9/1", "nine over one"},
      {"1/8", "one eighth"},
      {"5/8", "five eighths"},
      {"7/10", "seven tenths"},
      {"3/100", "three hundredths"},
      {"1/100", "one hundredth"},
      {"7/1000000", "seven millionths"},
      {"2/101", "two one hundred firsts"},
      {"1/21", "one twenty first"},
      {"0/2", "zero halves"},
      {"1/0", "one zeroth"},
      {"1 1/2", "one and a half"},
      {"2 1/4", "two and one quarter"},
      {"3 2/3", "three and two thirds"},
      {"1/4th", "one quarter"},
      {"1/10TH", "one tenth"},
      {"1/2 cup", std::nullopt},
      {"a/2", std::nullopt},
      {"1/+", std::nullopt},
      {"12", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(textnorm::tn_fraction(c.span), c.spoken) << c.span;
}

TEST(DigitGroups, ReadsPhoneNumbersGroupByGroupAndCodesPieceByPiece) {
  const Case cases[] = {
      {"(555) 123-4567", "five five five, one two three, four five six seven"},
      {"555.123.4567", "five five five, one two three, four five six seven"},
      {"+1 (555) 123-4567", "plus one, five five five, one two three, four five six seven"},
      {"555-1234", "five five five, one two three four"},
      {"555-123-4567", "five five five, one two three, four five six seven"},
      {"007 123 4567", "zero zero seven, one two three, four five six seven"},
      {"ABC-123-XYZ", "ABC one hundred twenty three, XYZ"},
      {"12-AB-34", "twelve, AB thirty four"},
      {"1-A-2", "one, A two"},
      {"5551234567", std::nullopt},
      {"12-34", std::nullopt},
      {"555-123-4567 ext. 8", std::nullopt},
      {"A-1-b", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(textnorm::tn_digit_groups(c.span), c.spoken) << c.span;
  EXPECT_EQ(textnorm::digit_group_split("+1 (555)x12"),
            (std::vector<std::string>{"1", "555", "12"}));
}

}  // namespace
}  // namespace decimal_fraction_digit_groups_test
