#include "engine/diarization/sortformer/offline_sortformer_models.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <utility>

#include "engine/diarization/sortformer/sortformer_error.h"
#include "engine/diarization/sortformer/sortformer_log_text.h"
#include "engine/foundation/ane_memory_optimizer.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/models/download_config.h"
#include "engine/models/model_load_fallback.h"
#include "engine/models/model_names.h"
#include "engine/models/repo.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_feature_value.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

const AppLogger& offlineSortformerModelsLog() {
  static const AppLogger logger("OfflineSortformerModels");
  return logger;
}

}  // namespace

OfflineSortformerModels::OfflineSortformerModels(const OfflineSortformerConfig& config,
                                                 std::shared_ptr<const platform::ml::MLModel> main,
                                                 double compilationDuration)
    : mainModel_(std::move(main)), compilationDuration_(compilationDuration), config_(config) {
  const ANEMemoryOptimizer optimizer;
  const std::array<std::int64_t, 3> melShape{1, config.melFeatures, config.windowMelFrames()};
  const std::array<std::int64_t, 1> lengthShape{1};
  melArray_ = optimizer.createAlignedArray(melShape, MLMultiArrayDataType::float32);
  melLengthArray_ = optimizer.createAlignedArray(lengthShape, MLMultiArrayDataType::int32);
}

std::vector<float> OfflineSortformerModels::runOffline(std::span<const float> melTimeMajor,
                                                       std::int64_t validMelFrames) const {
  const std::int64_t bins = config_.melFeatures;
  const std::int64_t window = config_.windowMelFrames();
  const std::int64_t frames = std::clamp<std::int64_t>(validMelFrames, 0, window);
  float* mel = melArray_->data<float>();
  for (std::int64_t b = 0; b < bins; ++b) {
    float* row = mel + melArray_->memoryOffset(b * window);
    for (std::int64_t t = 0; t < frames; ++t)
      row[t] = melTimeMajor[static_cast<std::size_t>(t * bins + b)];
    // Frames left over from an earlier, longer window are cleared.
    std::fill(row + frames, row + window, 0.0f);
  }
  melLengthArray_->data<std::int32_t>()[melLengthArray_->memoryOffset(0)] =
      static_cast<std::int32_t>(frames);

  using platform::ml::MLFeatureValue;
  const platform::ml::MLDictionaryFeatureProvider input(
      platform::ml::MLDictionaryFeatureProvider::Dictionary{
          {"mel", MLFeatureValue(melArray_)}, {"mel_length", MLFeatureValue(melLengthArray_)}});
  const auto output = mainModel_->prediction(input);
  const auto value = output->featureValue("speaker_preds");
  const std::shared_ptr<MLMultiArray> preds = value ? value->multiArrayValue() : nullptr;
  if (!preds || (preds->dataType() != MLMultiArrayDataType::float32 &&
                 preds->dataType() != MLMultiArrayDataType::float16 &&
                 preds->dataType() != MLMultiArrayDataType::float64)) {
    throw SortformerError(SortformerErrorKind::inferenceFailed, "Missing speaker_preds");
  }
  std::vector<float> values(static_cast<std::size_t>(preds->count()));
  for (std::int64_t i = 0; i < preds->count(); ++i) {
    values[static_cast<std::size_t>(i)] = static_cast<float>(preds->value(i));
  }
  return values;
}

OfflineSortformerModels OfflineSortformerModels::load(const OfflineSortformerConfig& config,
                                                      const std::filesystem::path& modelPath,
                                                      platform::ml::MLComputeUnits computeUnits) {
  const auto start = std::chrono::steady_clock::now();
  platform::ml::MLModelConfiguration settings;
  settings.computeUnits = computeUnits;
  std::shared_ptr<platform::ml::MLModel> main;
  if (modelPath.extension() == ".mlmodelc") {
    main = platform::ml::MLModel::load(modelPath, settings);
  } else {
    const std::filesystem::path compiled = platform::ml::MLModel::compileModel(modelPath);
    std::error_code ignored;
    try {
      main = platform::ml::MLModel::load(compiled, settings);
    } catch (...) {
      std::filesystem::remove_all(compiled.parent_path(), ignored);
      throw;
    }
    // The runtime holds the network in memory; the compiled copy was only a step on the way.
    std::filesystem::remove_all(compiled.parent_path(), ignored);
  }
  const double elapsed = sortformerSecondsSince(start);
  offlineSortformerModelsLog().info(
      "Loaded offline Sortformer model in " + sortformerFixedDecimals(elapsed, 2) +
      "s (computeUnits=" + platform::text::integerText(static_cast<int>(computeUnits)) + ")");
  return OfflineSortformerModels(config, std::move(main), elapsed);
}

OfflineSortformerModels OfflineSortformerModels::loadFromHuggingFace(
    const OfflineSortformerConfig& config,
    const std::optional<std::filesystem::path>& cacheDirectory,
    platform::ml::MLComputeUnits computeUnits, const ProgressHandler& progressHandler,
    std::stop_token stop) {
  const auto start = std::chrono::steady_clock::now();
  const std::filesystem::path modelsFolder =
      cacheDirectory.value_or(MLModelConfigurationUtils::modelsDirectory());
  const std::string file = ModelNames::Sortformer::offlineModelFile(config.precision);
  offlineSortformerModelsLog().info("Downloading offline Sortformer model: " + file + "...");
  TransferContext context;
  context.stop = std::move(stop);
  const DownloadUtils::LoadedModels loaded =
      ModelHub::loadModels(Repo::sortformer, {file}, modelsFolder, computeUnits, file,
                           DownloadConfig::defaultConfig(), progressHandler, context);
  const auto main = loaded.find(file);
  if (main == loaded.end() || !main->second) {
    throw SortformerError(SortformerErrorKind::modelLoadFailed,
                          "Failed to load offline Sortformer model from HuggingFace");
  }
  const double elapsed = sortformerSecondsSince(start);
  offlineSortformerModelsLog().info("Offline Sortformer model loaded from HuggingFace in " +
                                    sortformerFixedDecimals(elapsed, 2) + "s");
  return OfflineSortformerModels(config, main->second, elapsed);
}

}  // namespace corvane
