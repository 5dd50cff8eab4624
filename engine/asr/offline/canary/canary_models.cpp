#include "engine/asr/offline/canary/canary_models.h"

#include <string>
#include <system_error>

#include "engine/asr/offline/canary/canary_config.h"
#include "engine/asr/offline/offline_model_files.h"
#include "engine/asr/parakeet/parakeet_vocabulary.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/models/download_config.h"
#include "engine/models/model_names.h"
#include "engine/models/repo.h"
#include "engine/models/repo_download.h"
#include "platform/files/read_file.h"
#include "platform/json/json.h"
#include "platform/ml/ml_model.h"

namespace corvane {
namespace {

const AppLogger& canaryModelsLog() {
  static const AppLogger logger("CanaryModels");
  return logger;
}

std::filesystem::path canaryFolder() {
  return CanaryModels::defaultCacheDirectory() / std::string(folderName(Repo::canary1bV2));
}

std::shared_ptr<const std::map<int, std::string>> loadCanaryTokenizer(
    const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / std::string(ModelNames::Canary::vocabularyFile);
  std::error_code error;
  const auto text = platform::files::readWholeFile(path, error);
  if (!text) {
    throw platform::json::JsonError(platform::json::JsonErrorKind::io,
                                    "Cannot read " + path.string() + ": " + error.message());
  }
  const ParakeetVocabulary vocabulary = parseParakeetVocabulary(*text);
  return std::make_shared<const std::map<int, std::string>>(vocabulary.begin(), vocabulary.end());
}

}  // namespace

std::filesystem::path CanaryModels::defaultCacheDirectory() {
  return MLModelConfigurationUtils::modelsDirectory();
}

bool CanaryModels::modelsExist(const std::filesystem::path& folder, CanaryPrecision precision) {
  std::error_code error;
  for (const std::string& name : ModelNames::Canary::requiredModels(precision)) {
    if (!std::filesystem::exists(folder / name, error)) return false;
  }
  return true;
}

std::filesystem::path CanaryModels::download(CanaryPrecision precision, bool force,
                                             const ProgressHandler& progress) {
  const std::filesystem::path folder = canaryFolder();
  if (force) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  } else if (modelsExist(folder, precision)) {
    canaryModelsLog().info("Canary models already present at: " + folder.string());
    return folder;
  }
  canaryModelsLog().info("Downloading Canary models (" + std::string(rawValue(precision)) +
                         ") from HuggingFace...");
  DownloadUtils::downloadRepo(Repo::canary1bV2, defaultCacheDirectory(),
                              std::string(rawValue(precision)), {}, DownloadConfig::defaultConfig(),
                              progress);
  canaryModelsLog().info("Successfully downloaded Canary models");
  return folder;
}

std::shared_ptr<platform::ml::MLModel> CanaryModels::loadModel(
    std::string_view name, const std::filesystem::path& folder,
    const platform::ml::MLModelConfiguration& configuration) {
  return loadOfflineModel("Canary", name, folder, configuration);
}

CanaryModels CanaryModels::load(const std::filesystem::path& folder, CanaryPrecision precision) {
  platform::ml::MLModelConfiguration cpuOnly;
  cpuOnly.computeUnits = platform::ml::MLComputeUnits::cpuOnly;
  platform::ml::MLModelConfiguration network;
  network.computeUnits = canaryComputeUnits(precision);
  platform::ml::MLModelConfiguration projection;
  projection.computeUnits = platform::ml::MLComputeUnits::cpuAndNeuralEngine;

  CanaryModels models;
  models.preprocessor = loadModel(ModelNames::Canary::preprocessor, folder, cpuOnly);
  models.encoder = loadModel(canaryEncoderName(precision), folder, network);
  models.decoder = loadModel(canaryDecoderName(precision), folder, network);
  models.projection = loadModel(ModelNames::Canary::projection, folder, projection);
  models.tokenizer = loadCanaryTokenizer(folder);
  canaryModelsLog().info("Loaded Canary (encoder/decoder: " + std::string(rawValue(precision)) +
                         ")");
  return models;
}

CanaryModels CanaryModels::downloadAndLoad(CanaryPrecision precision,
                                           const ProgressHandler& progress) {
  return load(download(precision, false, progress), precision);
}

}  // namespace corvane
