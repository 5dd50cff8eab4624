#include "app/transcription/max_model_language.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

struct LanguageCase {
  const char* name;
  std::optional<std::string> stored;
  std::string locale;
  CohereLanguage expected;
};

class MaxModelLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(MaxModelLanguageTest, TheStoredChoiceThenTheLocaleThenEnglish) {
  platform::testing::TemporaryFolder folder;
  platform::store::UserDefaults defaults(folder / "defaults.json");
  if (GetParam().stored) defaults.set(maxModelLanguageKey, *GetParam().stored);
  EXPECT_EQ(maxModelLanguageCode(defaults, GetParam().locale), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, MaxModelLanguageTest,
    ::testing::Values(
        LanguageCase{"StoredWins", "de", "fr", CohereLanguage::german},
        LanguageCase{"UpperCaseIsIgnored", "DE", "fr", CohereLanguage::french},
        LanguageCase{"RegionalIsIgnored", "de-DE", "fr", CohereLanguage::french},
        LanguageCase{"LocaleWithoutChoice", std::nullopt, "fr", CohereLanguage::french},
        LanguageCase{"UnsupportedLocale", std::nullopt, "sv", CohereLanguage::english},
        LanguageCase{"NoLocale", std::nullopt, "", CohereLanguage::english},
        LanguageCase{"Korean", "ko", "en", CohereLanguage::korean}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sayl
