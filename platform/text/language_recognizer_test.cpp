#include "platform/text/language_recognizer.h"

#include <gtest/gtest.h>

namespace language_recognizer_test {
namespace {

TEST(LanguageRecognizer, NamesTheLanguagesWrittenWithoutSpaces) {
  struct Case {
    const char* text;
    std::optional<std::string> language;
  };
  const std::vector<Case> cases = {
      {"今日はいい天気ですね。", "ja"},
      {"カタカナ", "ja"},
      {"今天天气很好。", "zh"},
      {"สวัสดีครับ", "th"},
      {"ສະບາຍດີ", "lo"},
      {"မင်္ဂလာပါ", "my"},
      {"Hello there, 今日", std::nullopt},
      {"Привет", std::nullopt},
      {"1234 !?", std::nullopt},
      {"", std::nullopt},
      {"\xFF\xFE broken", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::text::dominantLanguage(c.text), c.language) << c.text;
  }
}

}  // namespace
}  // namespace language_recognizer_test
