#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/transcription/catalogue_model.h"

namespace sayl {

// Whether the Models page lists `model` on this machine. Downloaded and selected models always
// show; of the two large Whisper builds, first-generation M1 machines are offered the smaller
// one and every other machine the full one.
bool modelShownOnThisMachine(const CatalogueModel& model,
                             const std::optional<std::string>& selectedModelName,
                             bool m1FamilyMachine);

// Some downloaded speech-engine model runs on the Cohere engine, so its language can be chosen.
bool hasDownloadedCohereModel(const std::vector<CatalogueModel>& models);

// The text beside a running download's ring: "Preparing…" below 2 %, then the whole percent,
// and while no progress arrives "Stalled — waiting for network…". From the wait before a retry
// until the retry makes progress, "Retry 2 of 4…" (`retryAttempt` of `attempts`; 0: none) in
// place of the percent or "Preparing…", so that failures given another try show as such.
std::string downloadProgressText(double progress, bool stalled, int retryAttempt, int attempts);

// The Max model's language choices: "auto" first, then each Cohere language's code and name.
struct LanguageOption {
  std::string value;
  std::string label;
};
std::vector<LanguageOption> maxModelLanguageOptions();

}  // namespace sayl
