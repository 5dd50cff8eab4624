// Reads back the English spell-outs of ICU's rule-based number formatter: what ICU writes as
// words, the spoken-to-written readers must turn back into the same number.
#include <gtest/gtest.h>
#include <unicode/fieldpos.h>
#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "textnorm/src/itn/en/cardinal.h"
#include "textnorm/src/itn/en/date.h"
#include "textnorm/src/itn/en/ordinal.h"

namespace textnorm {
namespace cardinal_reference_test {

class SpellOut {
 public:
  SpellOut() {
    UErrorCode status = U_ZERO_ERROR;
    format_ = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT,
                                                           icu::Locale::getUS(), status);
    ok_ = U_SUCCESS(status);
    status = U_ZERO_ERROR;
    digits_ordinal_ = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_ORDINAL,
                                                                   icu::Locale::getUS(), status);
    ok_ = ok_ && U_SUCCESS(status);
  }

  bool ok() const { return ok_; }

  // The words for `value` under `rule_set`, hyphens as spaces.
  std::string words(std::int64_t value, const char* rule_set) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    icu::FieldPosition position;
    format_->format(value, icu::UnicodeString(rule_set), text, position, status);
    return plain(text, status);
  }

  // The digits of `value` with ICU's ordinal suffix. ICU picks the suffix of large values through
  // floating point and gets it wrong above about 10^15, so it is asked for the last two digits
  // only (100 to 199 keeps "11th" to "13th" apart from "1st" to "3rd").
  std::string digits_ordinal(std::int64_t value) const {
    icu::UnicodeString text;
    digits_ordinal_->format(static_cast<int32_t>(100 + value % 100), text);
    std::string written = plain(text, U_ZERO_ERROR);
    return int64_text(value) + written.substr(3);
  }

 private:
  static std::string plain(const icu::UnicodeString& text, UErrorCode status) {
    if (U_FAILURE(status)) return "<error>";
    std::string utf8;
    text.toUTF8String(utf8);
    // The verbose rules put commas between the groups; they are punctuation, not words.
    std::erase(utf8, ',');
    for (char& c : utf8) {
      if (c == '-') c = ' ';
    }
    return utf8;
  }

  std::unique_ptr<icu::RuleBasedNumberFormat> format_;
  std::unique_ptr<icu::RuleBasedNumberFormat> digits_ordinal_;
  bool ok_ = false;
};

std::vector<std::int64_t> reference_values() {
  std::vector<std::int64_t> values;
  for (std::int64_t v = 0; v <= 100000; ++v) values.push_back(v);
  std::mt19937_64 random(20261217);
  std::uniform_int_distribution<std::int64_t> below_2_53(0, (std::int64_t{1} << 53) - 1);
  for (int i = 0; i < 5000; ++i) values.push_back(below_2_53(random));
  return values;
}

TEST(CardinalReference, ReadsBackIcuSpellOuts) {
  const SpellOut spell_out;
  ASSERT_TRUE(spell_out.ok());
  int failures = 0;
  for (const std::int64_t value : reference_values()) {
    for (const char* rule_set : {"%spellout-numbering", "%spellout-numbering-verbose"}) {
      const std::string words = spell_out.words(value, rule_set);
      const auto read = parse_cardinal(words);
      if (read != Int128{value} && ++failures <= 10) {
        ADD_FAILURE() << rule_set << " " << value << ": \"" << words << "\" read as "
                      << (read ? decimal_text(*read) : "nothing");
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(OrdinalReference, ReadsBackIcuOrdinalSpellOuts) {
  const SpellOut spell_out;
  ASSERT_TRUE(spell_out.ok());
  int failures = 0;
  for (const std::int64_t value : reference_values()) {
    const std::string words = spell_out.words(value, "%spellout-ordinal");
    // The ordinal scale words stop at "billionth".
    if (words.ends_with("trillionth") || words.ends_with("quadrillionth")) continue;
    const auto read = normalize_ordinal(words);
    const std::string expected = spell_out.digits_ordinal(value);
    if (read != expected && ++failures <= 10) {
      ADD_FAILURE() << value << ": \"" << words << "\" read as " << read.value_or("nothing")
                    << ", not " << expected;
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(YearReference, ReadsBackIcuYearSpellOuts) {
  const SpellOut spell_out;
  ASSERT_TRUE(spell_out.ok());
  for (std::int64_t year = 1100; year <= 2099; ++year) {
    const std::string words = spell_out.words(year, "%spellout-numbering-year");
    EXPECT_EQ(parse_year(words), static_cast<std::uint64_t>(year)) << '"' << words << '"';
  }
}

}  // namespace cardinal_reference_test
}  // namespace textnorm
