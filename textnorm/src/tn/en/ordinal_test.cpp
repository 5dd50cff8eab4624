#include "textnorm/src/tn/en/ordinal.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <memory>
#include <random>

namespace ordinal_test {
namespace {

std::unique_ptr<icu::RuleBasedNumberFormat> icuFormat(const char* ruleSet) {
  UErrorCode status = U_ZERO_ERROR;
  auto format = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT,
                                                             icu::Locale::getUS(), status);
  format->setDefaultRuleSet(icu::UnicodeString::fromUTF8(ruleSet), status);
  EXPECT_TRUE(U_SUCCESS(status));
  return format;
}

std::string spelled(icu::RuleBasedNumberFormat& format, std::int64_t value) {
  icu::UnicodeString text;
  format.format(static_cast<int64_t>(value), text);
  std::string utf8;
  text.findAndReplace("-", " ").toUTF8String(utf8);
  return utf8;
}

TEST(Ordinal, WordsMatchIcusOrdinalSpellOut) {
  const auto ordinal = icuFormat("%spellout-ordinal");
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::int64_t> below53(0, std::int64_t{1} << 53);
  for (std::int64_t value = 0; value <= 100'000; ++value) {
    ASSERT_EQ(textnorm::ordinal_words(value), spelled(*ordinal, value)) << value;
  }
  for (int i = 0; i < 5000; ++i) {
    const std::int64_t value = below53(random);
    ASSERT_EQ(textnorm::ordinal_words(value), spelled(*ordinal, value)) << value;
  }
  EXPECT_EQ(textnorm::ordinalize_words("one quadrillion"), "one quadrillionth");
  EXPECT_EQ(textnorm::ordinalize_words("minus five"), "minus fifth");
  EXPECT_EQ(textnorm::ordinalize_words(""), "");
}

TEST(Ordinal, ReadsTheSuffixesTheNumberCallsForAndDeclinesTheRest) {
  // The suffixes as ICU's digits-ordinal writes them are the ones read as ordinals.
  const auto digits = [] {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_ORDINAL,
                                                               icu::Locale::getUS(), status);
    EXPECT_TRUE(U_SUCCESS(status));
    return format;
  }();
  for (std::int64_t value = 0; value <= 2000; ++value) {
    icu::UnicodeString text;
    digits->format(static_cast<int64_t>(value), text);
    std::string written;
    text.findAndReplace(",", "").toUTF8String(written);
    ASSERT_EQ(textnorm::tn_ordinal(written), textnorm::ordinal_words(value)) << written;
  }
  const struct {
    const char* span;
    std::optional<std::string> spoken;
  } cases[] = {
      {"21st", "twenty first"},
      {" 113th ", "one hundred thirteenth"},
      {"1,000th", "one thousandth"},
      {"1,001st", "one thousand first"},
      {"1,001th", "one zero zero one th"},
      {"1th", "one th"},
      {"11st", "eleven st"},
      {"112nd", "one one two nd"},
      {"-1st", std::nullopt},
      {"1.5th", std::nullopt},
      {"st", std::nullopt},
      {"1ST", std::nullopt},
      {"1,0th", std::nullopt},
      {"99999999999999999999th", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(textnorm::tn_ordinal(c.span), c.spoken) << c.span;
}

}  // namespace
}  // namespace ordinal_test
