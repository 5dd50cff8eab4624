#include "engine/diarization/diarizer_models.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/diarization/diarization_log.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/diarizer_error.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/models/download_config.h"
#include "engine/models/model_load_fallback.h"
#include "engine/models/model_names.h"
#include "engine/models/repo.h"
#include "platform/ml/ml_model.h"

namespace corvane {
namespace {

const AppLogger& diarizerModelsLog() {
  static const AppLogger logger("DiarizerModels");
  return logger;
}

}  // namespace

std::filesystem::path DiarizerModels::defaultModelsDirectory() {
  return MLModelConfigurationUtils::modelsDirectory(folderName(Repo::diarizer));
}

platform::ml::MLModelConfiguration DiarizerModels::defaultConfiguration() {
  const bool continuousIntegration = std::getenv("CI") != nullptr;
  return MLModelConfigurationUtils::defaultConfiguration(
      continuousIntegration ? platform::ml::MLComputeUnits::cpuAndNeuralEngine
                            : platform::ml::MLComputeUnits::all);
}

DiarizerModels DiarizerModels::download(
    const std::optional<std::filesystem::path>& folder,
    const std::optional<platform::ml::MLModelConfiguration>& configuration,
    const ProgressHandler& progressHandler) {
  diarizerModelsLog().info("Checking for diarizer models...");
  const auto start = std::chrono::steady_clock::now();
  const std::filesystem::path directory = folder.value_or(defaultModelsDirectory());
  const platform::ml::MLModelConfiguration settings =
      configuration.value_or(defaultConfiguration());
  const std::vector<std::string> names{std::string(ModelNames::Diarizer::segmentationFile),
                                       std::string(ModelNames::Diarizer::embeddingFile)};
  // The loader keeps the repository in its own folder under the parent it is given.
  const DownloadUtils::LoadedModels loaded = DownloadUtils::loadModels(
      Repo::diarizer, names, directory.parent_path(), settings.computeUnits, std::nullopt,
      DownloadConfig::defaultConfig(), progressHandler);
  const auto segmentation = loaded.find(names[0]);
  const auto embedding = loaded.find(names[1]);
  if (segmentation == loaded.end() || embedding == loaded.end()) {
    throw DiarizerError(DiarizerErrorKind::modelDownloadFailed);
  }
  return {segmentation->second, embedding->second, secondsSince(start)};
}

DiarizerModels DiarizerModels::load(
    const std::optional<std::filesystem::path>& folder,
    const std::optional<platform::ml::MLModelConfiguration>& configuration,
    const ProgressHandler& progressHandler) {
  return download(folder.value_or(defaultModelsDirectory()), configuration, progressHandler);
}

DiarizerModels DiarizerModels::load(
    const ModelPaths& paths,
    const std::optional<platform::ml::MLModelConfiguration>& configuration) {
  diarizerModelsLog().info("Loading predownloaded models");
  const platform::ml::MLModelConfiguration settings =
      configuration.value_or(defaultConfiguration());
  const auto start = std::chrono::steady_clock::now();
  auto segmentation = platform::ml::MLModel::load(paths.segmentationPath, settings);
  auto embedding = platform::ml::MLModel::load(paths.embeddingPath, settings);
  return {std::move(segmentation), std::move(embedding), secondsSince(start)};
}

}  // namespace corvane
