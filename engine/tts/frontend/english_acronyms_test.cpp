#include "engine/tts/frontend/english_acronyms.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace corvane {
namespace english_acronyms_test {

TEST(EnglishAcronymsTest, ShapeIsTwoToFiveUpperCaseAsciiLetters) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"NASA", true},
      {"AI", true},
      {"US", true},
      {"ABCDE", true},
      {"A", false},
      {"ABCDEF", false},
      {"Ab", false},
      {"A1", false},
      {"AI ", false},
      {"ÉTÉ", false},
      {"", false},
      {"A-B", false},
      {"ΑΒ", false},  // Greek capitals: upper-case letters, but not ASCII
      {"A\xCC\x81"
       "B",
       false},  // a combining accent on the first letter
  };
  for (const auto& [word, expected] : cases) {
    EXPECT_EQ(EnglishTextNormalizer::isAcronym(word), expected) << word;
  }
}

TEST(EnglishAcronymsTest, SpelledWordsMatchExactly) {
  const auto& words = EnglishTextNormalizer::spelledAcronyms();
  EXPECT_TRUE(words.contains("AI"));
  EXPECT_TRUE(words.contains("US"));
  EXPECT_FALSE(words.contains("us"));
  EXPECT_FALSE(words.contains("Ai"));
  EXPECT_FALSE(words.contains("NASA"));
}

}  // namespace english_acronyms_test
}  // namespace corvane
