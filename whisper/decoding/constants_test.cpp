#include "whisper/decoding/constants.h"

#include <gtest/gtest.h>

namespace constants_test {
namespace {

using larkspur::Constants;

TEST(Constants, LanguageTableHoldsEveryNameAndCode) {
  EXPECT_EQ(Constants::languages().size(), 112u);
  EXPECT_EQ(Constants::languageCodes().size(), 100u);
  const std::vector<std::pair<std::string, std::string>> names = {
      {"mandarin", "zh"}, {"chinese", "zh"},   {"cantonese", "yue"}, {"hawaiian", "haw"},
      {"burmese", "my"},  {"castilian", "es"}, {"javanese", "jw"},   {"haitian creole", "ht"},
  };
  for (const auto& [name, code] : names) EXPECT_EQ(Constants::languages().at(name), code);
}

TEST(Constants, PunctuationListsHoldTheirCharacters) {
  EXPECT_EQ(Constants::defaultPrependPunctuations.size(), 13u);
  EXPECT_EQ(Constants::defaultAppendPunctuations.size(), 31u);
  EXPECT_TRUE(Constants::defaultAppendPunctuations.ends_with("\u3001"));
  EXPECT_TRUE(Constants::defaultPrependPunctuations.starts_with("\"'\u201C"));
}

}  // namespace
}  // namespace constants_test
