#include "app/common/transcription_language_hint.h"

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

class LanguageHintTest : public ::testing::TestWithParam<HintCase> {};

TEST_P(LanguageHintTest, DecidesWhetherTranscriptsAreEnglish) {
  const HintCase& c = GetParam();
  TranscriptionLanguageHint hint([&] { return c.localeLanguage; });
  hint.setModelIsMultilingual(c.multilingual);
  hint.setLanguage(c.language);
  EXPECT_EQ(hint.isEnglish(), c.isEnglish);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageHintTest,
    ::testing::Values(
        HintCase{"EnglishOnlyModelIgnoresReportedLanguage", false, "fr", "de", true},
        HintCase{"ReportedEnglish", true, "en", "fr", true},
        HintCase{"ReportedRegionalEnglish", true, "EN-gb", "fr", true},
        HintCase{"ReportedFrench", true, "fr", "en", false},
        HintCase{"NoneReportedFallsBackToEnglishLocale", true, std::nullopt, "en", true},
        HintCase{"NoneReportedFallsBackToGermanLocale", true, std::nullopt, "de", false},
        HintCase{"LocaleWithoutLanguage", true, std::nullopt, "", false}),
    [](const ::testing::TestParamInfo<HintCase>& info) { return std::string(info.param.name); });

TEST(LanguageHintTest, StoresTheLanguageLowerCasedAndCutAtTheRegion) {
  TranscriptionLanguageHint hint([] { return std::string("en"); });
  hint.setLanguage("PT_br");
  EXPECT_EQ(hint.language(), "pt");
  hint.setLanguage("zh-Hant-TW");
  EXPECT_EQ(hint.language(), "zh");
  hint.setLanguage(std::nullopt);
  EXPECT_EQ(hint.language(), std::nullopt);
}

struct RecordCase {
  const char* name;
  bool multilingual;
  std::optional<std::string> reported;
  std::string localeLanguage;
  std::string resolved;
  std::optional<std::string> stored;
};

class RecordLanguageTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordLanguageTest, RecordsAReportedLanguageAndResolvesTheResultsCode) {
  const RecordCase& c = GetParam();
  TranscriptionLanguageHint hint([&] { return c.localeLanguage; });
  hint.resetForModel(c.multilingual);
  hint.setLanguage("ja");
  EXPECT_EQ(hint.resolvedLanguage(c.reported), c.resolved);
  EXPECT_EQ(hint.language(), "ja");
  EXPECT_EQ(hint.recordLanguage(c.reported), c.resolved);
  EXPECT_EQ(hint.language(), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordLanguageTest,
    ::testing::Values(RecordCase{"Regional", true, "en-US", "fr", "en", "en"},
                      RecordCase{"UpperCaseUnderscore", true, "EN_gb", "fr", "en", "en"},
                      RecordCase{"LeadingSeparator", true, "-pt-BR", "fr", "pt", "pt"},
                      RecordCase{"AbsentOnMultilingualModel", true, std::nullopt, "FR", "fr", "ja"},
                      RecordCase{"EmptyOnMultilingualModel", true, "", "de", "de", "ja"},
                      RecordCase{"AbsentWithoutLocale", true, std::nullopt, "", "en", "ja"},
                      RecordCase{"AbsentOnEnglishModel", false, std::nullopt, "de", "en", "ja"}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

TEST(LanguageHintTest, ALoadedModelStartsWithoutALanguage) {
  TranscriptionLanguageHint hint([] { return std::string("en"); });
  hint.setLanguage("fr");
  hint.resetForModel(true);
  EXPECT_TRUE(hint.modelIsMultilingual());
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
