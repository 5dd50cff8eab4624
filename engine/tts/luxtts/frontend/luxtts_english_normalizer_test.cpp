#include "engine/tts/luxtts/frontend/luxtts_english_normalizer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace corvane {
namespace luxtts_english_normalizer_test {

namespace N = LuxTtsEnglishNormalizer;

std::string collapsedSpaces(std::string text) {
  std::string result;
  for (const char c : text) {
    if (c == ' ' && (result.empty() || result.back() == ' ')) continue;
    result += c;
  }
  while (!result.empty() && result.back() == ' ') result.pop_back();
  return result;
}

std::string withoutCommas(std::string text) {
  std::erase(text, ',');
  return text;
}

// Cardinals and ordinals against Lingua::EN::Inflect (tools/engine/luxtts), compared without
// commas: it leaves out the comma before a last group below a hundred, which this reading keeps.
TEST(LuxTtsEnglishNormalizerTest, NumberWordsMatchTheReference) {
  std::ifstream stream(std::string(LUXTTS_FRONTEND_TESTDATA) + "/number_words.tsv");
  std::string line;
  int compared = 0;
  while (std::getline(stream, line)) {
    std::istringstream fields(line);
    std::string number, cardinal, ordinal;
    std::getline(fields, number, '\t');
    std::getline(fields, cardinal, '\t');
    std::getline(fields, ordinal, '\t');
    std::int64_t n = 0;
    std::from_chars(number.data(), number.data() + number.size(), n);
    EXPECT_EQ(withoutCommas(N::cardinalWords(n)), withoutCommas(cardinal)) << n;
    EXPECT_EQ(withoutCommas(N::ordinalWords(N::cardinalWords(n))), withoutCommas(ordinal)) << n;
    ++compared;
  }
  EXPECT_GT(compared, 0) << "reference file missing";
}

TEST(LuxTtsEnglishNormalizerTest, ReadsTheTextsOfItsExamples) {
  struct Case {
    const char* input;
    const char* spoken;
  };
  const Case cases[] = {
      {"Mr. and Mrs. Smith paid \xC2\xA3"
       "1,200.",
       "mister. and misess. Smith paid twelve hundred pounds."},
      {"$0.99", "ninety-nine cents"},
      {"$1", "one dollar"},
      {"$0", "zero dollars"},
      {"$2.50", "two dollars, fifty cents"},
      {"$1500", "fifteen hundred dollars"},
      {"1/2", "one half"},
      {"2/4", "two quarters"},
      {"0/2", "zero halves"},
      {"3/5", "three fifth"},
      {"1/0", "one zeroth"},
      {"12/25", "twelve twenty-fifth"},
      {"3.5%", "three point five percent"},
      {"3.14", "three point fourteen"},
      {"2nd", "second"},
      {"13th", "thirteenth"},
      {"100th", "one hundredth"},
      {"1200th", "one thousand, two hundredth"},
      {"21st", "twenty-first"},
      {"1th", "first"},
      {"1000", "one thousand"},
      {"1001", "ten oh one"},
      {"1905", "nineteen oh five"},
      {"1984", "nineteen eighty-four"},
      {"2000", "two thousand"},
      {"2005", "two thousand five"},
      {"2024", "twenty twenty-four"},
      {"2100", "twenty-one hundred"},
      {"3000", "three thousand"},
      {"999", "nine hundred ninety-nine"},
      {"007", "seven"},
      {"1,234,567", "one million, two hundred thirty-four thousand, five hundred sixty-seven"},
      {"Dr. Smith", "doctor. Smith"},
      {"the co-op ETC", "the company-op et cetera"},
      {"\xEF\xBC\x8C\xE3\x80\x82\xE3\x80\x82\xE3\x80\x82", ",\xE2\x80\xA6"},
      {"\xE2\x80\x9Chi\xE2\x80\x9D it\xE2\x80\x99s", "\"hi\" it's"},
      {"plain words stay", "plain words stay"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collapsedSpaces(N::normalize(c.input)), c.spoken) << c.input;
  }
  EXPECT_EQ(N::dollarWords("1.2.3"), " 1.2.3 dollars ");
  EXPECT_EQ(N::dollarWords("0.99"), " 99 cents ");
}

// A digit run too long for a 64-bit integer used to read "zero", and a fraction with such a part
// lost it: such runs are read digit by digit.
TEST(LuxTtsEnglishNormalizerTest, ReadsOverlongDigitRunsDigitByDigit) {
  EXPECT_EQ(collapsedSpaces(N::normalize("12345678901234567890")),
            "one two three four five six seven eight nine zero one two three four five six seven "
            "eight nine zero");
  EXPECT_EQ(collapsedSpaces(N::normalize("99999999999999999999/3")),
            "nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine "
            "nine nine nine third");
  EXPECT_EQ(collapsedSpaces(N::normalize("1/99999999999999999999")),
            "one nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine "
            "nine nine nine ninth");
  EXPECT_EQ(collapsedSpaces(N::normalize("$99999999999999999999")),
            "nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine "
            "nine nine nine dollars");
  EXPECT_EQ(collapsedSpaces(N::normalize("12345678901234567890th")),
            "one two three four five six seven eight nine zero one two three four five six seven "
            "eight nine zeroth");
}

// "$1.5" read five cents; a one-digit cents piece is tenths of a dollar.
TEST(LuxTtsEnglishNormalizerTest, OneDigitCentsAreTenths) {
  struct Case {
    const char* input;
    const char* spoken;
  };
  const Case cases[] = {
      {"$1.5", "one dollar, fifty cents"},
      {"$1.05", "one dollar, five cents"},
      {"$0.5", "fifty cents"},
      {"$0.01", "one cent"},
      {"$3.0", "three dollars"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collapsedSpaces(N::normalize(c.input)), c.spoken) << c.input;
  }
}

TEST(LuxTtsEnglishNormalizerTest, NegativeCardinalsIncludingTheSmallest) {
  EXPECT_EQ(N::cardinalWords(-42), "minus forty-two");
  EXPECT_EQ(N::cardinalWords(INT64_MIN).rfind(
                "minus nine million, two hundred twenty-three thousand, three hundred seventy-two "
                "trillion, thirty-six billion, ",
                0),
            0U);
}

}  // namespace luxtts_english_normalizer_test
}  // namespace corvane
