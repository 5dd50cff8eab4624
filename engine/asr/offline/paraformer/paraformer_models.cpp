#include "engine/asr/offline/paraformer/paraformer_models.h"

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

const AppLogger& paraformerModelsLog() {
  static const AppLogger logger("ParaformerModels");
  return logger;
}

std::filesystem::path paraformerFolder() {
  return ParaformerModels::defaultCacheDirectory() /
         std::string(folderName(Repo::paraformerLargeZh));
}

}  // namespace

std::filesystem::path ParaformerModels::defaultCacheDirectory() {
  return MLModelConfigurationUtils::modelsDirectory();
}

std::set<std::string> ParaformerModels::requiredModelNames(ParaformerPrecision precision) {
  return {std::string(ModelNames::ParaformerZh::preprocessorFile),
          std::string(paraformerEncoderName(precision)) + ".mlmodelc",
          std::string(ModelNames::ParaformerZh::cifAlphasFile),
          std::string(paraformerDecoderName(precision)) + ".mlmodelc",
          std::string(ModelNames::ParaformerZh::vocabularyFile)};
}

bool ParaformerModels::modelsExist(const std::filesystem::path& folder,
                                   ParaformerPrecision precision) {
  return DownloadUtils::missingOrIncompleteModels(folder, requiredModelNames(precision)).empty();
}

std::filesystem::path ParaformerModels::download(ParaformerPrecision precision, bool force,
                                                 const ProgressHandler& progress) {
  const std::filesystem::path folder = paraformerFolder();
  if (force) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  } else if (modelsExist(folder, precision)) {
    paraformerModelsLog().info("Paraformer models already present at: " + folder.string());
    return folder;
  }
  paraformerModelsLog().info("Downloading Paraformer models from HuggingFace...");
  DownloadUtils::downloadRepo(Repo::paraformerLargeZh, defaultCacheDirectory(), std::nullopt, {},
                              DownloadConfig::defaultConfig(), progress);
  paraformerModelsLog().info("Successfully downloaded Paraformer models");
  return folder;
}

std::shared_ptr<platform::ml::MLModel> ParaformerModels::loadModel(
    std::string_view name, const std::filesystem::path& folder,
    const platform::ml::MLModelConfiguration& configuration) {
  return loadOfflineModel("Paraformer", name, folder, configuration);
}

std::map<int, std::string> ParaformerModels::loadVocabulary(const std::filesystem::path& folder) {
  return loadOfflineVocabulary(folder);
}

ParaformerModels ParaformerModels::load(const std::filesystem::path& folder,
                                        ParaformerPrecision precision) {
  platform::ml::MLModelConfiguration cpuOnly;
  cpuOnly.computeUnits = platform::ml::MLComputeUnits::cpuOnly;
  platform::ml::MLModelConfiguration network;
  network.computeUnits = platform::ml::MLComputeUnits::cpuAndNeuralEngine;

  ParaformerModels models;
  models.preprocessor = loadModel(ModelNames::ParaformerZh::preprocessor, folder, cpuOnly);
  models.encoder = loadModel(paraformerEncoderName(precision), folder, network);
  models.cifAlphas = loadModel(ModelNames::ParaformerZh::cifAlphas, folder, network);
  models.decoder = loadModel(paraformerDecoderName(precision), folder, network);
  models.vocabulary = loadVocabulary(folder);
  paraformerModelsLog().info(
      "Loaded Paraformer (encoder/decoder: " + std::string(rawValue(precision)) +
      ", vocab: " + decimalText(static_cast<long long>(models.vocabulary.size())) + ")");
  return models;
}

ParaformerModels ParaformerModels::downloadAndLoad(ParaformerPrecision precision,
                                                   const ProgressHandler& progress) {
  return DownloadUtils::prepareAndLoad(Repo::paraformerLargeZh, defaultCacheDirectory(),
                                       requiredModelNames(precision), std::nullopt,
                                       DownloadConfig::defaultConfig(), progress,
                                       [precision] { return load(paraformerFolder(), precision); });
}

}  // namespace corvane
