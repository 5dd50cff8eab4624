#include "engine/tts/frontend/nemo_text_normalizer.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/tts/frontend/text_normalization_library_fake.h"

namespace corvane {
namespace {

using Fake = testing::FakeTextNormalizationLibrary;
using NemoTextNormalizer::Language;

TEST(NemoTextNormalizerTest, EachLanguageHandsTheLibraryExactlyItsCode) {
  const std::pair<Language, std::string> cases[] = {
      {Language::english, "en"}, {Language::mandarin, "zh"}, {Language::japanese, "ja"},
      {Language::french, "fr"},  {Language::spanish, "es"},  {Language::german, "de"},
      {Language::hindi, "hi"},
  };
  Fake fake;
  for (const auto& [language, code] : cases) {
    NemoTextNormalizer::normalize("text", language);
    EXPECT_EQ(fake.languages().back(), code);
    EXPECT_EQ(NemoTextNormalizer::languageFromCode(code), language);
  }
  EXPECT_EQ(NemoTextNormalizer::languageFromCode("ZH"), std::nullopt);
  EXPECT_EQ(NemoTextNormalizer::languageFromCode("en "), std::nullopt);
  EXPECT_EQ(NemoTextNormalizer::languageFromCode(""), std::nullopt);
}

TEST(NemoTextNormalizerTest, NullPassesTheTextThroughAndEveryResultIsReleasedOnce) {
  Fake fake;
  EXPECT_EQ(NemoTextNormalizer::normalize("keep me", Language::french), "keep me");
  fake.answerWith(Fake::Answer::fixedText, "spoken");
  EXPECT_EQ(NemoTextNormalizer::normalize("written", Language::spanish), "spoken");
  fake.answerWith(Fake::Answer::sameText);
  EXPECT_EQ(NemoTextNormalizer::normalize("same", Language::german), "same");
  EXPECT_EQ(fake.handedOut(), 2);
  EXPECT_EQ(fake.released(), 2);
  EXPECT_EQ(fake.outstanding(), 0u);
  EXPECT_EQ(fake.unknownReleases(), 0);
}

TEST(NemoTextNormalizerTest, TextAfterANulCharacterReachesTheLibrary) {
  Fake fake;
  fake.answerWith(Fake::Answer::sameText);
  const std::string text("first part\0 second part", 23);
  EXPECT_EQ(NemoTextNormalizer::normalize(text, Language::english), "first part second part");
  EXPECT_EQ(fake.texts().back(), "first part second part");
  fake.answerWith(Fake::Answer::none);
  EXPECT_EQ(NemoTextNormalizer::normalize(text, Language::english), "first part second part");
}

TEST(NemoTextNormalizerTest, TheLinkedLibraryReadsEnglishNumbers) {
  const std::string spoken = NemoTextNormalizer::normalize(
      std::string("I have 3 apples\0 and 4 pears", 28), Language::english);
  EXPECT_NE(spoken.find("three"), std::string::npos) << spoken;
  EXPECT_NE(spoken.find("four"), std::string::npos) << spoken;
}

}  // namespace
}  // namespace corvane
