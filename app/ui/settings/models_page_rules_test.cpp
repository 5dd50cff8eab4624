#include "app/ui/settings/models_page_rules.h"

#include <gtest/gtest.h>

namespace sayl {
namespace models_page_rules_test {

CatalogueModel entry(std::string name, TranscriptionProvider provider, bool downloaded = false) {
  CatalogueModel model;
  model.internalName = std::move(name);
  model.provider = provider;
  model.isDownloaded = downloaded;
  return model;
}

TEST(ModelsPageRules, WhichModelsThisMachineIsOffered) {
  constexpr auto whisper = TranscriptionProvider::larkspur;
  constexpr auto engine = TranscriptionProvider::corvane;
  const std::string full = "openai_whisper-large-v3-v20240930";
  const std::string compact = "openai_whisper-large-v3-v20240930_626MB";
  const struct {
    CatalogueModel model;
    std::optional<std::string> selected;
    bool m1;
    bool shown;
  } cases[] = {
      {entry(full, whisper), std::nullopt, false, true},
      {entry(full, whisper), std::nullopt, true, false},
      {entry(compact, whisper), std::nullopt, false, false},
      {entry(compact, whisper), std::nullopt, true, true},
      // Downloaded or selected, a build stays listed wherever it is.
      {entry(compact, whisper, true), std::nullopt, false, true},
      {entry(full, whisper), full, true, true},
      {entry("openai_whisper-base", whisper), std::nullopt, true, true},
      {entry(full, engine), std::nullopt, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(modelShownOnThisMachine(c.model, c.selected, c.m1), c.shown)
        << c.model.internalName << " m1=" << c.m1 << " selected=" << c.selected.has_value();
  }
}

TEST(ModelsPageRules, ProgressTexts) {
  const struct {
    double progress;
    bool stalled;
    int retryAttempt;
    const char* text;
  } cases[] = {
      {0, false, 0, "Preparing\u2026"},
      {0.0199, false, 0, "Preparing\u2026"},
      {0.02, false, 0, "2%"},
      {0.456, false, 0, "45%"},
      {1.0, false, 0, "100%"},
      {0.5, true, 0, "Stalled \u2014 waiting for network\u2026"},
      {0.0, true, 0, "Stalled \u2014 waiting for network\u2026"},
      // A retry shows until it makes progress of its own, where the bar stood before it too.
      {0.0, false, 2, "Retry 2 of 4\u2026"},
      {0.1, false, 4, "Retry 4 of 4\u2026"},
      {0.5, true, 3, "Stalled \u2014 waiting for network\u2026"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(downloadProgressText(c.progress, c.stalled, c.retryAttempt, 4), c.text) << c.progress;
  }
}

TEST(ModelsPageRules, OnlyADownloadedCohereModelOffersTheLanguage) {
  constexpr auto engine = TranscriptionProvider::corvane;
  EXPECT_FALSE(hasDownloadedCohereModel({}));
  EXPECT_FALSE(hasDownloadedCohereModel({entry("cohere-transcribe", engine)}));
  EXPECT_FALSE(hasDownloadedCohereModel({entry("nemotron-streaming", engine, true)}));
  EXPECT_FALSE(hasDownloadedCohereModel(
      {entry("cohere-transcribe", TranscriptionProvider::larkspur, true)}));
  EXPECT_TRUE(hasDownloadedCohereModel(
      {entry("nemotron-streaming", engine), entry("cohere-transcribe", engine, true)}));
}

TEST(ModelsPageRules, LanguageChoicesStartWithAutomatic) {
  const auto options = maxModelLanguageOptions();
  ASSERT_EQ(options.size(), 15u);
  EXPECT_EQ(options[0].value, "auto");
  EXPECT_EQ(options[0].label, "Automatic (Device Language)");
  EXPECT_EQ(options[1].value, "en");
  EXPECT_EQ(options[1].label, "English");
  EXPECT_EQ(options[14].value, "ko");
  EXPECT_EQ(options[14].label, "Korean");
}

}  // namespace models_page_rules_test
}  // namespace sayl
