#include "app/transcription/transcription_language_hint.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/transcription/transcription_provider.h"

namespace sayl {
namespace {

struct HintCase {
  const char* name;
  bool multilingual;
  std::optional<std::string> language;
  std::string localeLanguage;
  bool isEnglish;
};

class LanguageHintTest : public testing::TestWithParam<HintCase> {};

TEST_P(LanguageHintTest, DecidesWhetherTranscriptsAreEnglish) {
  const HintCase& c = GetParam();
  TranscriptionLanguageHint hint([&] { return c.localeLanguage; });
  hint.setModelIsMultilingual(c.multilingual);
  hint.setLanguage(c.language);
  EXPECT_EQ(hint.isEnglish(), c.isEnglish);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageHintTest,
    testing::Values(
        HintCase{"EnglishOnlyModelIgnoresReportedLanguage", false, "fr", "de", true},
        HintCase{"ReportedEnglish", true, "en", "fr", true},
        HintCase{"ReportedRegionalEnglish", true, "EN-gb", "fr", true},
        HintCase{"ReportedFrench", true, "fr", "en", false},
        HintCase{"NoneReportedFallsBackToEnglishLocale", true, std::nullopt, "en", true},
        HintCase{"NoneReportedFallsBackToGermanLocale", true, std::nullopt, "de", false},
        HintCase{"LocaleWithoutLanguage", true, std::nullopt, "", false}),
    [](const testing::TestParamInfo<HintCase>& info) { return std::string(info.param.name); });

TEST(LanguageHintTest, StoresTheLanguageLowerCasedAndCutAtTheRegion) {
  TranscriptionLanguageHint hint([] { return std::string("en"); });
  hint.setLanguage("PT_br");
  EXPECT_EQ(hint.language(), "pt");
  hint.setLanguage("zh-Hant-TW");
  EXPECT_EQ(hint.language(), "zh");
  hint.setLanguage(std::nullopt);
  EXPECT_EQ(hint.language(), std::nullopt);
}

TEST(TranscriptionProviderTest, RawValuesRoundTrip) {
  EXPECT_EQ(rawValue(TranscriptionProvider::larkspur), "larkspur");
  EXPECT_EQ(rawValue(TranscriptionProvider::corvane), "corvane");
  EXPECT_EQ(transcriptionProviderFromRawValue("corvane"), TranscriptionProvider::corvane);
  EXPECT_EQ(transcriptionProviderFromRawValue("whisper"), std::nullopt);
}

}  // namespace
}  // namespace sayl
