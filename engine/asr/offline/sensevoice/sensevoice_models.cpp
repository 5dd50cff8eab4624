#include "engine/asr/offline/sensevoice/sensevoice_models.h"

#include <system_error>

#include "engine/asr/offline/decimal_text.h"
#include "engine/asr/offline/offline_model_files.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/models/download_config.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_load_fallback.h"
#include "engine/models/model_names.h"
#include "engine/models/repo.h"
#include "engine/models/repo_download.h"

namespace corvane {
namespace {

const AppLogger& senseVoiceModelsLog() {
  static const AppLogger logger("SenseVoiceModels");
  return logger;
}

std::filesystem::path senseVoiceFolder() {
  return SenseVoiceModels::defaultCacheDirectory() / std::string(folderName(Repo::senseVoiceSmall));
}

}  // namespace

std::filesystem::path SenseVoiceModels::defaultCacheDirectory() {
  return MLModelConfigurationUtils::modelsDirectory();
}

std::set<std::string> SenseVoiceModels::requiredModelNames(SenseVoiceEncoderPrecision precision) {
  return {std::string(ModelNames::SenseVoice::preprocessorFile),
          std::string(senseVoiceEncoderName(precision)) + ".mlmodelc",
          std::string(ModelNames::SenseVoice::vocabularyFile)};
}

bool SenseVoiceModels::modelsExist(const std::filesystem::path& folder,
                                   SenseVoiceEncoderPrecision precision) {
  return DownloadUtils::missingOrIncompleteModels(folder, requiredModelNames(precision)).empty();
}

std::filesystem::path SenseVoiceModels::download(SenseVoiceEncoderPrecision precision, bool force,
                                                 const ProgressHandler& progress) {
  const std::filesystem::path folder = senseVoiceFolder();
  if (force) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  } else if (modelsExist(folder, precision)) {
    senseVoiceModelsLog().info("SenseVoice models already present at: " + folder.string());
    return folder;
  }
  senseVoiceModelsLog().info("Downloading SenseVoice models from HuggingFace...");
  DownloadUtils::downloadRepo(Repo::senseVoiceSmall, defaultCacheDirectory(),
                              std::string(rawValue(precision)), {}, DownloadConfig::defaultConfig(),
                              progress);
  senseVoiceModelsLog().info("Successfully downloaded SenseVoice models");
  return folder;
}

std::shared_ptr<platform::ml::MLModel> SenseVoiceModels::loadModel(
    std::string_view name, const std::filesystem::path& folder,
    const platform::ml::MLModelConfiguration& configuration) {
  return loadOfflineModel("SenseVoice", name, folder, configuration);
}

std::map<int, std::string> SenseVoiceModels::loadVocabulary(const std::filesystem::path& folder) {
  return loadOfflineVocabulary(folder);
}

SenseVoiceModels SenseVoiceModels::load(const std::filesystem::path& folder,
                                        SenseVoiceEncoderPrecision precision) {
  platform::ml::MLModelConfiguration cpuOnly;
  cpuOnly.computeUnits = platform::ml::MLComputeUnits::cpuOnly;
  platform::ml::MLModelConfiguration network;
  network.computeUnits = senseVoiceEncoderComputeUnits(precision);

  SenseVoiceModels models;
  models.preprocessor = loadModel(ModelNames::SenseVoice::preprocessor, folder, cpuOnly);
  models.encoder = loadModel(senseVoiceEncoderName(precision), folder, network);
  models.vocabulary = loadVocabulary(folder);
  senseVoiceModelsLog().info(
      "Loaded SenseVoice (encoder: " + std::string(rawValue(precision)) +
      ", vocab: " + decimalText(static_cast<long long>(models.vocabulary.size())) + ")");
  return models;
}

SenseVoiceModels SenseVoiceModels::downloadAndLoad(SenseVoiceEncoderPrecision precision,
                                                   const ProgressHandler& progress) {
  return DownloadUtils::prepareAndLoad(
      Repo::senseVoiceSmall, defaultCacheDirectory(), requiredModelNames(precision),
      std::string(rawValue(precision)), DownloadConfig::defaultConfig(), progress,
      [precision] { return load(senseVoiceFolder(), precision); });
}

}  // namespace corvane
