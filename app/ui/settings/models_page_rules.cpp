#include "app/ui/settings/models_page_rules.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/transcription/engines/cohere_language.h"
#include "app/transcription/transcription_provider.h"

namespace sayl {
namespace {

constexpr const char* kFullLargeWhisper = "openai_whisper-large-v3-v20240930";
constexpr const char* kCompactLargeWhisper = "openai_whisper-large-v3-v20240930_626MB";

// In the order of the language codes.
constexpr std::array<const char*, 14> kCohereLanguageNames = {
    "English", "French", "German", "Spanish",  "Italian", "Portuguese", "Dutch",
    "Polish",  "Greek",  "Arabic", "Japanese", "Chinese", "Vietnamese", "Korean"};
static_assert(kCohereLanguageNames.size() == cohereLanguageCodes.size());

}  // namespace

bool modelShownOnThisMachine(const CatalogueModel& model,
                             const std::optional<std::string>& selectedModelName,
                             bool m1FamilyMachine) {
  if (model.isDownloaded) return true;
  if (selectedModelName && *selectedModelName == model.internalName) return true;
  if (model.provider == TranscriptionProvider::corvane) return true;
  if (model.internalName == kFullLargeWhisper) return !m1FamilyMachine;
  if (model.internalName == kCompactLargeWhisper) return m1FamilyMachine;
  return true;
}

bool hasDownloadedCohereModel(const std::vector<CatalogueModel>& models) {
  for (const CatalogueModel& model : models) {
    if (model.provider != TranscriptionProvider::corvane || !model.isDownloaded) continue;
    const auto engine = model.corvaneEngine();
    if (engine && engine->kind == CorvaneEngine::Kind::cohere) return true;
  }
  return false;
}

std::string downloadProgressText(double progress, bool stalled, int retryAttempt, int attempts) {
  if (stalled) return "Stalled \u2014 waiting for network\u2026";
  if (retryAttempt > 0) {
    return "Retry " + std::to_string(retryAttempt) + " of " + std::to_string(attempts) + "\u2026";
  }
  if (!(progress >= 0.02)) return "Preparing\u2026";
  const double percent = std::floor(std::min(progress, 1.0) * 100);
  return std::to_string(static_cast<int>(percent)) + "%";
}

std::vector<LanguageOption> maxModelLanguageOptions() {
  std::vector<LanguageOption> options{{"auto", "Automatic (Device Language)"}};
  for (std::size_t i = 0; i < cohereLanguageCodes.size(); ++i) {
    options.push_back({std::string(cohereLanguageCodes[i].first), kCohereLanguageNames[i]});
  }
  return options;
}

}  // namespace sayl
