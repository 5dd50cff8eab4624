#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "engine/diarization/sortformer/offline_sortformer_config.h"
#include "engine/models/download_progress.h"
#include "platform/ml/ml_compute_units.h"

namespace platform::ml {
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

// The offline Sortformer network, which turns one window of log-mel frames into per-frame
// speaker activities, and the two input buffers every window reuses. Copies share the buffers,
// so two predictions on one model set must not overlap.
class OfflineSortformerModels {
 public:
  OfflineSortformerModels(const OfflineSortformerConfig& config,
                          std::shared_ptr<const platform::ml::MLModel> main,
                          double compilationDuration);

  const std::shared_ptr<const platform::ml::MLModel>& mainModel() const { return mainModel_; }
  double compilationDuration() const { return compilationDuration_; }
  const OfflineSortformerConfig& config() const { return config_; }

  // `melTimeMajor`: frame-major features of at least min(window, validMelFrames) frames. Returns
  // "speaker_preds" in row-major order; a missing output is SortformerError(inferenceFailed).
  std::vector<float> runOffline(std::span<const float> melTimeMajor,
                                std::int64_t validMelFrames) const;

  // A compiled ".mlmodelc" folder is loaded as it is; anything else is compiled first.
  static OfflineSortformerModels load(const OfflineSortformerConfig& config,
                                      const std::filesystem::path& modelPath,
                                      platform::ml::MLComputeUnits computeUnits);
  // Finds or downloads the precision's offline model in the "sortformer" folder of the models
  // folder (`cacheDirectory`, else the default one) and loads it.
  static OfflineSortformerModels loadFromHuggingFace(
      const OfflineSortformerConfig& config,
      const std::optional<std::filesystem::path>& cacheDirectory,
      platform::ml::MLComputeUnits computeUnits, const ProgressHandler& progressHandler,
      std::stop_token stop = {});

 private:
  std::shared_ptr<const platform::ml::MLModel> mainModel_;
  double compilationDuration_ = 0.0;
  OfflineSortformerConfig config_;
  std::shared_ptr<platform::ml::MLMultiArray> melArray_;
  std::shared_ptr<platform::ml::MLMultiArray> melLengthArray_;
};

}  // namespace corvane
