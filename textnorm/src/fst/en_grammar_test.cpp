#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "textnorm.h"

namespace textnorm {
namespace en_grammar_test {

std::optional<std::string> spokenEnglish(const std::string& text) {
  const std::unique_ptr<char, decltype(&textnorm_free_string)> result(
      textnorm_tn_language(text.c_str(), "en"), &textnorm_free_string);
  if (!result) return std::nullopt;
  return std::string(result.get());
}

// ICU's American English cardinal spell-out, hyphens as spaces.
class IcuCardinal {
 public:
  IcuCardinal() {
    UErrorCode status = U_ZERO_ERROR;
    format_ = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT,
                                                           icu::Locale::getUS(), status);
    EXPECT_TRUE(U_SUCCESS(status));
    format_->setDefaultRuleSet(icu::UnicodeString::fromUTF8("%spellout-cardinal"), status);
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

std::string digitsOf(std::int64_t value) {
  char buffer[24];
  const auto end = std::to_chars(std::begin(buffer), std::end(buffer), value).ptr;
  return std::string(buffer, end);
}

std::string withGroupCommas(const std::string& digits) {
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

TEST(EnglishGrammar, ReadsNumbersInSentences) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"I have 5 apples.", "I have five apples."},
      {"It is -12 outside", "It is minus twelve outside"},
      {"1,234,567 people",
       "one million two hundred thirty four thousand five hundred sixty seven "
       "people"},
      {"1000000000000000 grains", "one quadrillion grains"},
      {"pi is 3.14", "pi is three point one four"},
      {"about .5 of it", "about point five of it"},
      {"the 21st century", "the twenty first century"},
      {"the 12th, 3rd and 100th", "the twelfth, third and one hundredth"},
      {"50% off, 2.5% tax", "fifty percent off, two point five percent tax"},
      {"add 1/2 cup and 3/4 of 5/8", "add one half cup and three quarters of five eighths"},
      {"pages 5-10", "pages five to ten"},
      {"agent 007", "agent zero zero seven"},
      {"route66", "route sixty six"},
      {"the 21th", "the twenty one th"},
      {"Nothing to read here.", "Nothing to read here."},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(spokenEnglish(text), expected) << text;
}

TEST(EnglishGrammar, ACommaGroupsOnlyThreeDigits) {
  const auto spoken = spokenEnglish("1,2,3 and 12,34");
  ASSERT_TRUE(spoken);
  EXPECT_EQ(spoken->find("hundred"), std::string::npos) << *spoken;
  EXPECT_EQ(spoken->find("thousand"), std::string::npos) << *spoken;
}

// A sample of 0 to 10^4 (every value below 120, then a stride that meets every digit in every
// place) and random values below 10^12: each call costs milliseconds, and a long sentence more
// than its pieces.
TEST(EnglishGrammar, CardinalsAreReadAsIcuSpellsThem) {
  const IcuCardinal icu;
  std::vector<std::int64_t> values;
  for (std::int64_t value = 0; value < 120; ++value) values.push_back(value);
  for (std::int64_t value = 120; value <= 10000; value += 13) values.push_back(value);
  std::mt19937_64 random(29);
  std::uniform_int_distribution<std::int64_t> below(0, 1'000'000'000'000);
  for (int i = 0; i < 200; ++i) values.push_back(below(random));
  for (const auto value : values) {
    const auto digits = digitsOf(value);
    EXPECT_EQ(spokenEnglish("I counted " + digits + " sheep"), "I counted " + icu(value) + " sheep")
        << digits;
    EXPECT_EQ(spokenEnglish("about " + withGroupCommas(digits)), "about " + icu(value)) << digits;
  }
}

TEST(EnglishGrammar, NoDigitSurvivesAndPlainWordsStay) {
  static constexpr const char* kPieces[] = {"word", "Äpfel", "5",  "0", "2020", "3.14", "1,234",
                                            "21st", "%",     "/",  "-", ".",    ",",    "$",
                                            "(",    ")",     "我", "😀", " ",    "  ",   "\t"};
  std::mt19937 random(5);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += kPieces[pick(random)];
    const auto spoken = spokenEnglish(text);
    ASSERT_TRUE(spoken) << text;
    EXPECT_EQ(spoken->find_first_of("0123456789"), std::string::npos) << text << " -> " << *spoken;
  }
  for (const char* plain : {"plain words come back", "Hello, world!", "Äpfel und Birnen"}) {
    EXPECT_EQ(spokenEnglish(plain), plain);
  }
}

}  // namespace en_grammar_test
}  // namespace textnorm
