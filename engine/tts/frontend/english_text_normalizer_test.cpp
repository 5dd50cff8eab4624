#include "engine/tts/frontend/english_text_normalizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tts/frontend/text_normalization_library_fake.h"

namespace corvane {
namespace {

using Fake = testing::FakeTextNormalizationLibrary;

struct NormalizedCase {
  std::string input;
  std::string expected;
};

void expectNormalized(const std::vector<NormalizedCase>& cases) {
  for (const NormalizedCase& normalized : cases) {
    EXPECT_EQ(EnglishTextNormalizer::normalize(normalized.input), normalized.expected)
        << normalized.input;
  }
}

TEST(EnglishTextNormalizerTest, NumberPassesRunWhenTheLibraryGivesNothing) {
  Fake fake;
  expectNormalized({
      {"3:30 PM", "three thirty p m"},
      {"10:05 a.m.", "ten oh five a m"},
      {"12:00pm", "twelve o'clock p m"},
      {"13:30 pm", "13:30 pm"},
      {"the 1980s", "the nineteen eighties"},
      {"the '90s", "the nineties"},
      {"the 10s", "the tens"},
      {"1985s", "1985s"},
      {"00s", "00s"},
      {"3.14", "three point one four"},
      {"1,000", "1,000"},
      {"1.2.3", "1.2.3"},
      {"21st", "twenty first"},
      {"the 11th and 112th", "the eleventh and one hundred twelfth"},
      {"1th", "1th"},
      {"007", "zero zero seven"},
      {"1999", "nineteen ninety nine"},
      {"2100", "two thousand one hundred"},
      {"I have 2 cats and 45 dogs", "I have two cats and forty five dogs"},
      {"12345678901234567890123", "12345678901234567890123"},
      {"abc123", "abc123"},
  });
}

TEST(EnglishTextNormalizerTest, RomanNumeralsReadAsNumbersWhereTheyCannotBeLetters) {
  Fake fake;
  expectNormalized({
      {"Chapter (iv)", "Chapter (four)"},
      {"Chapter (IV)", "Chapter (IV)"},
      {"(v)", "(v)"},
      {"(x)", "(x)"},
      {"(xx)", "(xx)"},
      {"(i) apples (ii) pears", "(one) apples (two) pears"},
      {"(IV) and (ii)", "(four) and (two)"},
      {"ii. Second item", "two. Second item"},
      {"II. Second item", "II. Second item"},
      {"II. Second item\nsee (xii)", "two. Second item\nsee (twelve)"},
      {"ii.", "ii."},
      {"(vv) and (iiii)", "(vv) and (iiii)"},
      {"Part(iv)", "Part(iv)"},
  });
}

TEST(EnglishTextNormalizerTest, AChangedLibraryResultIsReturnedAsItStands) {
  Fake fake;
  fake.answerWith(Fake::Answer::fixedText, "the library kept 5");
  EXPECT_EQ(EnglishTextNormalizer::normalize("I have 5 cats"), "the library kept 5");
  EXPECT_EQ(fake.languages().back(), "en");

  fake.answerWith(Fake::Answer::sameText);
  EXPECT_EQ(EnglishTextNormalizer::normalize("I have 5 cats"), "I have five cats");
  EXPECT_EQ(EnglishTextNormalizer::normalize("Chapter (iv)"), "Chapter (four)");
  EXPECT_EQ(fake.texts().back(), "Chapter (four)");

  EXPECT_EQ(fake.handedOut(), 3);
  EXPECT_EQ(fake.released(), 3);
  EXPECT_EQ(fake.outstanding(), 0u);
  EXPECT_EQ(fake.unknownReleases(), 0);
}

TEST(EnglishTextNormalizerTest, TextAfterANulCharacterIsNormalizedToo) {
  const std::string text("I have 3 apples\0 and 4 pears", 28);
  {
    Fake fake;
    fake.answerWith(Fake::Answer::sameText);
    EXPECT_EQ(EnglishTextNormalizer::normalize(text), "I have three apples and four pears");
    EXPECT_EQ(fake.texts().back(), "I have 3 apples and 4 pears");
  }
  const std::string spoken = EnglishTextNormalizer::normalize(text);
  EXPECT_NE(spoken.find("four"), std::string::npos) << spoken;
  EXPECT_EQ(spoken.find('\0'), std::string::npos);
}

TEST(EnglishTextNormalizerTest, TheLinkedLibraryGetsTheFirstChance) {
  const std::string spoken = EnglishTextNormalizer::normalize("It costs 25% more");
  EXPECT_NE(spoken.find("twenty five percent"), std::string::npos) << spoken;
}

}  // namespace
}  // namespace corvane
