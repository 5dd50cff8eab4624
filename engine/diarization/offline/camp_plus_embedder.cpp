#include "engine/diarization/offline/camp_plus_embedder.h"

#include <cmath>

#include "engine/foundation/app_logger.h"
#include "engine/foundation/asr_error.h"
#include "engine/foundation/audio_converter.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/models/download_config.h"
#include "engine/models/repo.h"
#include "engine/models/repo_download.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace {

using platform::ml::MLComputeUnits;
using platform::ml::MLFeatureValue;

const AppLogger& campPlusModelsLog() {
  static const AppLogger logger("CampPlusModels");
  return logger;
}

constexpr const char* preprocessorName = "CamPlusPreprocessor";
constexpr const char* embeddingModelName = "CamPlusPlus";

std::shared_ptr<const platform::ml::MLModel> loadCampPlusModel(const std::string& name,
                                                               const std::filesystem::path& folder,
                                                               MLComputeUnits units) {
  platform::ml::MLModelConfiguration configuration;
  configuration.computeUnits = units;
  std::error_code error;
  const auto compiled = folder / (name + ".mlmodelc");
  if (std::filesystem::exists(compiled, error))
    return platform::ml::MLModel::load(compiled, configuration);
  const auto package = folder / (name + ".mlpackage");
  if (std::filesystem::exists(package, error)) {
    const auto made = platform::ml::MLModel::compileModel(package);
    auto model = platform::ml::MLModel::load(made, configuration);
    std::filesystem::remove_all(made.parent_path(), error);
    return model;
  }
  throw ASRError::processingFailed("CAM++ model not found: " + name);
}

}  // namespace

std::filesystem::path CampPlusModels::defaultModelsDirectory() {
  return MLModelConfigurationUtils::modelsDirectory();
}

bool CampPlusModels::modelsExist(const std::filesystem::path& folder) {
  std::error_code error;
  return std::filesystem::exists(folder / (std::string(preprocessorName) + ".mlmodelc"), error) &&
         std::filesystem::exists(folder / (std::string(embeddingModelName) + ".mlmodelc"), error);
}

std::filesystem::path CampPlusModels::download(bool force, const ProgressHandler& progress) {
  const std::filesystem::path base = defaultModelsDirectory();
  const std::filesystem::path folder = base / folderName(Repo::campPlus);
  if (force) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  } else if (modelsExist(folder)) {
    campPlusModelsLog().info("CAM++ models already present at: " + folder.string());
    return folder;
  }
  campPlusModelsLog().info("Downloading CAM++ models from HuggingFace...");
  DownloadUtils::downloadRepo(Repo::campPlus, base, std::nullopt, {},
                              DownloadConfig::defaultConfig(), progress);
  return folder;
}

CampPlusModels CampPlusModels::load(const std::filesystem::path& folder) {
  CampPlusModels models;
  models.preprocessor = loadCampPlusModel(preprocessorName, folder, MLComputeUnits::cpuOnly);
  models.model = loadCampPlusModel(embeddingModelName, folder, MLComputeUnits::cpuAndGPU);
  campPlusModelsLog().info("Loaded CAM++ speaker-embedding models");
  return models;
}

CampPlusModels CampPlusModels::downloadAndLoad(const ProgressHandler& progress) {
  return load(download(false, progress));
}

CampPlusEmbedder CampPlusEmbedder::load(const ProgressHandler& progress) {
  return CampPlusEmbedder(CampPlusModels::downloadAndLoad(progress));
}

std::vector<float> CampPlusEmbedder::embed(const std::filesystem::path& audioFile) const {
  const AudioConverter converter(16000.0);
  return embed(converter.resampleAudioFile(audioFile));
}

std::vector<float> CampPlusEmbedder::embed(std::span<const float> samples) const {
  const std::lock_guard lock(mutex_);
  const auto n = static_cast<std::int64_t>(samples.size());
  auto waveform =
      platform::ml::MLMultiArray::create({1, n}, platform::ml::MLMultiArrayDataType::float32);
  // The model was trained on 16-bit sample values.
  for (std::int64_t i = 0; i < n; ++i)
    waveform->setValue(i, samples[static_cast<std::size_t>(i)] * 32768.0f);
  const auto preprocessed = models_.preprocessor->prediction(
      platform::ml::MLDictionaryFeatureProvider({{"waveform", MLFeatureValue(waveform)}}));
  const auto featuresValue = preprocessed->featureValue("features");
  const auto features = featuresValue ? featuresValue->multiArrayValue() : nullptr;
  if (!features) throw ASRError::processingFailed("CAM++ preprocessor produced no `features`");
  const auto output = models_.model->prediction(
      platform::ml::MLDictionaryFeatureProvider({{"feats", MLFeatureValue(features)}}));
  const auto embeddingValue = output->featureValue("embedding");
  const auto array = embeddingValue ? embeddingValue->multiArrayValue() : nullptr;
  if (!array) throw ASRError::processingFailed("CAM++ produced no `embedding`");
  std::vector<float> embedding(static_cast<std::size_t>(array->count()));
  double squares = 0.0;
  for (std::size_t i = 0; i < embedding.size(); ++i) {
    embedding[i] = static_cast<float>(array->value(static_cast<std::int64_t>(i)));
    squares += static_cast<double>(embedding[i]) * embedding[i];
  }
  const float norm = std::max(static_cast<float>(std::sqrt(squares)), 1e-9f);
  for (float& value : embedding) value /= norm;
  return embedding;
}

float CampPlusEmbedder::similarity(std::span<const float> a, std::span<const float> b) {
  float dot = 0.0f;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) dot += a[i] * b[i];
  return dot;
}

}  // namespace corvane
