#include "textnorm/src/tn/en/number_words.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace number_words_test {
namespace {

using textnorm::uint128;

// ICU's American English spell-out, hyphens as spaces: the reference for the plain reader and
// the ordinal words.
class IcuSpellOut {
 public:
  explicit IcuSpellOut(const char* ruleSet) {
    UErrorCode status = U_ZERO_ERROR;
    format_ = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT,
                                                           icu::Locale::getUS(), status);
    EXPECT_TRUE(U_SUCCESS(status));
    format_->setDefaultRuleSet(icu::UnicodeString::fromUTF8(ruleSet), status);
    EXPECT_TRUE(U_SUCCESS(status));
  }

  std::string operator()(std::int64_t value) const {
    icu::UnicodeString text;
    format_->format(static_cast<int64_t>(value), text);
    std::string utf8;
    text.findAndReplace("-", " ").toUTF8String(utf8);
    return utf8;
  }

 private:
  std::unique_ptr<icu::RuleBasedNumberFormat> format_;
};

uint128 power10(int exponent) {
  uint128 value = 1;
  for (int i = 0; i < exponent; ++i) value *= 10;
  return value;
}

TEST(NumberWords, ThePlainReaderSpeaksAsIcusCardinalSpellOut) {
  const IcuSpellOut icu("%spellout-cardinal");
  for (std::int64_t value = -20; value <= 1'000'000; ++value) {
    ASSERT_EQ(textnorm::number_to_words(value), icu(value)) << value;
  }
  std::mt19937_64 random(2024);
  std::uniform_int_distribution<std::int64_t> below53(-(std::int64_t{1} << 53),
                                                      std::int64_t{1} << 53);
  for (int i = 0; i < 20000; ++i) {
    const std::int64_t value = below53(random);
    ASSERT_EQ(textnorm::number_to_words(value), icu(value)) << value;
  }
  EXPECT_EQ(textnorm::number_to_words(std::numeric_limits<std::int64_t>::min()),
            "minus nine quintillion two hundred twenty three quadrillion three hundred seventy "
            "two trillion thirty six billion eight hundred fifty four million seven hundred "
            "seventy five thousand eight hundred eight");
}

TEST(NumberWords, AndFollowsOnlyTheHundredsOfTheLastGroup) {
  const struct {
    uint128 value;
    const char* words;
  } cases[] = {
      {0, "zero"},
      {5, "five"},
      {100, "one hundred"},
      {105, "one hundred and five"},
      {110, "one hundred and ten"},
      {1100, "one thousand one hundred"},
      {1105, "one thousand one hundred and five"},
      {2025, "two thousand twenty five"},
      {105000, "one hundred five thousand"},
      {power10(21), "ten hundred quintillion"},
      {15 * power10(20), "fifteen hundred quintillion"},
      // Past the hundreds table the quintillion count is read whole, never off its end.
      {3 * power10(21), "three thousand quintillion"},
      {2105 * power10(18) + 101, "two thousand one hundred five quintillion one hundred and one"},
      {~uint128{0},
       "three hundred forty quintillion two hundred eighty two quadrillion three hundred sixty "
       "six trillion nine hundred twenty billion nine hundred thirty eight million four hundred "
       "sixty three thousand four hundred sixty three quintillion three hundred seventy four "
       "quadrillion six hundred seven trillion four hundred thirty one billion seven hundred "
       "sixty eight million two hundred eleven thousand four hundred and fifty five"},
  };
  for (const auto& c : cases) EXPECT_EQ(textnorm::number_to_words_and(c.value), c.words);
  EXPECT_EQ(textnorm::hundreds_to_words(0), "");
  EXPECT_EQ(textnorm::hundreds_to_words(1999), "nineteen hundred ninety nine");
}

TEST(NumberWords, DigitsAndCommas) {
  EXPECT_EQ(textnorm::digits_to_words("007"), "zero zero seven");
  EXPECT_EQ(textnorm::digits_to_words("+1 (555)"), "one five five five");
  EXPECT_EQ(textnorm::digits_to_words("abc"), "");
  EXPECT_EQ(textnorm::strip_commas("1,234,567"), "1234567");
  const struct {
    const char* text;
    std::optional<std::string> stripped;
  } groups[] = {
      {"1,234,567", "1234567"},   {"12,345.5", "12345.5"},     {"999", "999"},
      {"1,2,3", std::nullopt},    {"1,50", std::nullopt},      {",123", std::nullopt},
      {"1234,567", std::nullopt}, {"1,234.5,6", std::nullopt}, {"1,234,", std::nullopt},
  };
  for (const auto& g : groups)
    EXPECT_EQ(textnorm::strip_group_commas(g.text), g.stripped) << g.text;
  EXPECT_EQ(textnorm::parse_whole_number("340282366920938463463374607431768211455"), ~uint128{0});
  EXPECT_EQ(textnorm::parse_whole_number("340282366920938463463374607431768211456"), std::nullopt);
  EXPECT_EQ(textnorm::parse_whole_number(""), std::nullopt);
}

}  // namespace
}  // namespace number_words_test
