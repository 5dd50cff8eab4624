#include "engine/tts/frontend/say_as_interpreter.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/icu_strings.h"

namespace corvane {
namespace {

struct SayAsCase {
  std::string interpretAs;
  std::string content;
  std::string expected;
  std::optional<std::string> format = std::nullopt;
};

void expectSayAs(const std::vector<SayAsCase>& cases) {
  for (const SayAsCase& sayAs : cases) {
    const auto format =
        sayAs.format ? std::optional<std::string_view>(*sayAs.format) : std::nullopt;
    EXPECT_EQ(SayAsInterpreter::interpret(sayAs.content, sayAs.interpretAs, format), sayAs.expected)
        << sayAs.interpretAs << " / " << sayAs.content;
  }
}

TEST(SayAsInterpreterTest, CardinalsKeepDigitsAndHyphensOnly) {
  expectSayAs({
      {"cardinal", "42", "forty-two"},
      {"cardinal", "-7", "minus seven"},
      {"cardinal", "1,000,000", "one million"},
      {"cardinal", "3.14", "three hundred fourteen"},
      {"cardinal", "5-3", "5-3"},
      {"cardinal", "12½", "12½"},
      {"number", "  105 ", "one hundred five"},
      {"cardinal", "1234", "one thousand two hundred thirty-four"},
      // From 10^18 the formatter writes grouped digits, which the normalizer then leaves alone.
      {"cardinal", "999999999999999999",
       "nine hundred ninety-nine quadrillion nine hundred ninety-nine trillion nine hundred "
       "ninety-nine billion nine hundred ninety-nine million nine hundred ninety-nine thousand "
       "nine hundred ninety-nine"},
      {"cardinal", "1000000000000000000", "1,000,000,000,000,000,000"},
      {"cardinal", "99999999999999999999", "99999999999999999999"},
      {"cardinal", "apples", "apples"},
  });
}

TEST(SayAsInterpreterTest, KeyIsLowerCasedAndTrimmedAndUnknownKeysReturnTheContentAsWritten) {
  expectSayAs({
      {"CARDINAL ", "42", "forty-two"},
      {"\tOrdinal", "2", "second"},
      {"card inal", " 42 ", " 42 "},
      {"currency", "  $5 ", "  $5 "},
      {"year", "  no digits ", "  no digits "},
      {"ordinal", "  none ", "none"},
  });
}

TEST(SayAsInterpreterTest, OrdinalsByTableAndByEnding) {
  expectSayAs({
      {"ordinal", "1", "first"},
      {"ordinal", "11", "eleventh"},
      {"ordinal", "12", "twelfth"},
      {"ordinal", "20", "twentieth"},
      {"ordinal", "21st", "twenty-first"},
      {"ordinal", "22", "twenty-second"},
      {"ordinal", "23", "twenty-third"},
      {"ordinal", "25", "twenty-fifth"},
      {"ordinal", "28", "twenty-eighth"},
      {"ordinal", "29", "twenty-ninth"},
      {"ordinal", "100", "one hundredth"},
      {"ordinal", "101", "one hundred first"},
      {"ordinal", "111", "one hundred eleventh"},
      {"ordinal", "112", "one hundred twelfth"},
      {"ordinal", "113", "one hundred thirteenth"},
      {"ordinal", "0", "zeroth"},
      {"ordinal", "2nd", "second"},
  });
}

TEST(SayAsInterpreterTest, YearsInPairsWithOhAndHundred) {
  expectSayAs({
      {"year", "2000", "two thousand"},
      {"year", "2001", "two thousand one"},
      {"year", "2010", "twenty ten"},
      {"year", "2024", "twenty twenty-four"},
      {"year", "1900", "nineteen hundred"},
      {"year", "1000", "ten hundred"},
      {"year", "2100", "twenty-one hundred"},
      {"year", "1066", "ten sixty-six"},
      {"year", "1905", "nineteen oh five"},
      {"year", "2105", "twenty-one oh five"},
      {"year", "999", "nine hundred ninety-nine"},
      {"year", "10000", "ten thousand"},
      {"year", "'84", "eighty-four"},
      {"year", "1990s", "nineteen ninety"},
  });
}

TEST(SayAsInterpreterTest, DigitsCharactersAndTelephone) {
  expectSayAs({
      {"digits", "4 5 6", "four five six"},
      {"digits", "12a3", "one two three"},
      {"digits", "007", "zero zero seven"},
      {"digits", "abc", ""},
      {"characters", "ABC", "A B C"},
      {"spell-out", "a b", "a   b"},
      {"characters", "e\xCC\x81t", "e\xCC\x81 t"},
      {"telephone", "+1 (555) 010-4477", "one five five five zero one zero four four seven seven"},
  });
}

TEST(SayAsInterpreterTest, DatesByFormat) {
  expectSayAs({
      {"date", "7/4/1776", "July fourth seventeen seventy-six"},
      {"date", "12/25/2024", "December twenty-fifth twenty twenty-four"},
      {"date", "25.12.2024", "twenty-fifth December twenty twenty-four", "dmy"},
      {"date", "2024-12-25", "twenty twenty-four December twenty-fifth", "YMD"},
      {"date", "7/4", "July fourth", "MD"},
      {"date", "4/7", "fourth July", "dm"},
      {"date", "1999", "nineteen ninety-nine", "y"},
      {"date", "3", "March", "m"},
      {"date", "3", "third", "d"},
      {"date", "7/4/1776", "July fourth seventeen seventy-six", "unknown"},
      {"date", "13/1/2020", "13/1/2020"},
      {"date", "7/4", "7/4"},
      {"date", " none ", "none"},
  });
}

TEST(SayAsInterpreterTest, ClockTimesAndDurations) {
  expectSayAs({
      {"time", "10:30", "ten thirty"},
      {"time", "9:05", "nine oh five"},
      {"time", "12:00", "twelve o'clock"},
      {"time", "0:30", "zero thirty"},
      {"time", "7:00:30", "seven o'clock"},
      {"time", "10:30 PM", "10:30 PM"},
      {"time", "3'20\"", "three minutes twenty seconds"},
      {"time", "1'", "one minute"},
      {"time", "90\"", "ninety seconds"},
      {"time", "1\"", "one second"},
      {"time", "0'0\"", "0'0\""},
      {"time", "2", "2"},
  });
}

TEST(SayAsInterpreterTest, FractionsWithHalvesQuartersAndOrdinals) {
  expectSayAs({
      {"fraction", "3/4", "three quarters"},
      {"fraction", "1/4", "one quarter"},
      {"fraction", "2 3/4", "two and three quarters"},
      {"fraction", "1+1/2", "one and one half"},
      {"fraction", "1 / 2", "one half"},
      {"fraction", "7/2", "seven halves"},
      {"fraction", "0/2", "zero halves"},
      {"fraction", "2/3", "two thirds"},
      {"fraction", "1/3", "one third"},
      {"fraction", "5/100", "five one hundredths"},
      {"fraction", "1/0", "1/0"},
      {"fraction", "three apples", "three apples"},
  });
}

// ICU's own English ordinal rules, an implementation of its own beside the interpreter's
// endings; no English number-word package is packaged for this system's Debian.
class IcuSpellOutReference {
 public:
  IcuSpellOutReference() {
    UErrorCode status = U_ZERO_ERROR;
    format_ = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, icu::Locale("en"),
                                                           status);
    EXPECT_TRUE(U_SUCCESS(status));
  }

  std::string words(std::int64_t value, const char* ruleSet) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    icu::FieldPosition position;
    format_->format(static_cast<int64_t>(value), icu::UnicodeString(ruleSet, -1, US_INV), text,
                    position, status);
    EXPECT_TRUE(U_SUCCESS(status));
    return platform::text::toUtf8(text);
  }

 private:
  std::unique_ptr<icu::RuleBasedNumberFormat> format_;
};

TEST(SayAsInterpreterTest, CardinalsAndOrdinalsUpToOneHundredThousandMatchIcusRules) {
  const IcuSpellOutReference reference;
  for (std::int64_t value = 0; value <= 100'000; ++value) {
    const std::string text = std::to_string(value);
    ASSERT_EQ(SayAsInterpreter::interpret(text, "cardinal"),
              reference.words(value, "%spellout-cardinal"));
    ASSERT_EQ(SayAsInterpreter::interpret(text, "ordinal"),
              reference.words(value, "%spellout-ordinal"));
  }
}

TEST(SayAsInterpreterTest, SharedFormatterServesSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<bool> allRight(4, true);
  for (std::size_t index = 0; index < allRight.size(); ++index) {
    threads.emplace_back([&allRight, index] {
      for (int round = 0; round < 2000; ++round) {
        if (SayAsInterpreter::interpret("1234", "cardinal") !=
            "one thousand two hundred thirty-four") {
          allRight[index] = false;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const bool right : allRight) EXPECT_TRUE(right);
}

}  // namespace
}  // namespace corvane
