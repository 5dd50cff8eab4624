#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tts/styletts2/styletts2_text_cleaner.h"

namespace corvane {
namespace styletts2_text_cleaner_test {

namespace C = StyleTTS2TextCleaner;

TEST(StyleTTS2TextCleanerTest, TheVocabularyHasItsFixedIds) {
  EXPECT_EQ(C::vocabularySize(), 177u);
  const std::vector<std::pair<std::string, std::int32_t>> ids{
      {"$", 0},  {";", 1},   {" ", 16},  {"A", 17},        {"z", 68},  {"ɑ", 69}, {"ʤ", 82},
      {"ɡ", 92}, {"ˈ", 156}, {"↘", 173}, {"'\u0329", 174}, {"'", 175}, {"ᵻ", 176}};
  for (const auto& [symbol, id] : ids) EXPECT_EQ(C::symbolToId().at(symbol), id) << symbol;
}

TEST(StyleTTS2TextCleanerTest, EncodingDropsWhatTheVocabularyLacks) {
  EXPECT_EQ(C::encode("", true), std::vector<std::int32_t>{0});
  EXPECT_EQ(C::encode("ᵻ", false), std::vector<std::int32_t>{176});
  EXPECT_EQ(C::encode("'", false), std::vector<std::int32_t>{175});
  EXPECT_EQ(C::encode("'\u0329", false), std::vector<std::int32_t>{174});
  EXPECT_EQ(C::encode("a(1%)b", true), (std::vector<std::int32_t>{0, 43, 44}));
}

}  // namespace styletts2_text_cleaner_test
}  // namespace corvane
