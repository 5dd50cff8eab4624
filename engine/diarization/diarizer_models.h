#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "engine/models/download_progress.h"
#include "platform/ml/ml_model_configuration.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

struct ModelPaths {
  std::filesystem::path segmentationPath;
  std::filesystem::path embeddingPath;
};

// The diarizer's two networks, "pyannote_segmentation.mlmodelc" and "wespeaker_v2.mlmodelc",
// and how they are found, fetched and loaded.
struct DiarizerModels {
  std::shared_ptr<const platform::ml::MLModel> segmentationModel;
  std::shared_ptr<const platform::ml::MLModel> embeddingModel;
  double compilationDuration = 0.0;  // seconds the find, download and load took

  // The models folder followed by "speaker-diarization".
  static std::filesystem::path defaultModelsDirectory();
  // All compute units with low-precision accumulation; CPU and Neural Engine only when the
  // environment has "CI".
  static platform::ml::MLModelConfiguration defaultConfiguration();

  // Finds or downloads the repository's files into the "speaker-diarization" folder beside
  // `folder` (the default folder when absent) and loads both models, with one fresh download
  // after a failure a download may cure. Throws the loader's error, or
  // DiarizerError(modelDownloadFailed) when a model is missing from what it loaded.
  static DiarizerModels download(
      const std::optional<std::filesystem::path>& folder = std::nullopt,
      const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
      const ProgressHandler& progressHandler = {});
  static DiarizerModels downloadIfNeeded(
      const std::optional<std::filesystem::path>& folder = std::nullopt,
      const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
      const ProgressHandler& progressHandler = {}) {
    return download(folder, configuration, progressHandler);
  }
  static DiarizerModels load(
      const std::optional<std::filesystem::path>& folder = std::nullopt,
      const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
      const ProgressHandler& progressHandler = {});
  // Two compiled models already on the disk.
  static DiarizerModels load(
      const ModelPaths& paths,
      const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt);
};

}  // namespace corvane
