#include "engine/asr/offline/cohere/cohere_asr_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace cohere_asr_config_test {

using CohereAsrConfig::Language;

TEST(CohereAsrConfigTest, CodesConvertBackExactlyAndNothingElseConverts) {
  for (const Language language : CohereAsrConfig::allLanguages) {
    EXPECT_EQ(CohereAsrConfig::languageFromRawValue(CohereAsrConfig::rawValue(language)), language);
  }
  for (const char* code : {"EN", "en-US", "", "auto", "e", "eng"}) {
    EXPECT_FALSE(CohereAsrConfig::languageFromRawValue(code).has_value()) << code;
  }
  EXPECT_EQ(CohereAsrConfig::allLanguages.front(), Language::english);
  EXPECT_EQ(CohereAsrConfig::allLanguages.back(), Language::korean);
  EXPECT_EQ(CohereAsrConfig::displayName(Language::vietnamese), "Vietnamese");
  EXPECT_EQ(CohereAsrConfig::strideSeconds, 30.0f);
}

TEST(CohereAsrConfigTest, ThePromptHoldsTheLanguageTagTwice) {
  EXPECT_EQ(CohereAsrConfig::decoderPrompt(Language::english),
            (std::vector<int>{13764, 7, 4, 16, 62, 62, 5, 9, 11, 13}));
  EXPECT_EQ(CohereAsrConfig::decoderPrompt(Language::korean),
            (std::vector<int>{13764, 7, 4, 16, 110, 110, 5, 9, 11, 13}));
}

}  // namespace cohere_asr_config_test
}  // namespace corvane
