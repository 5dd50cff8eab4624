#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/models/download_progress.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

// The speaker-verification models: a preprocessor from 16 kHz samples to features (on the CPU)
// and the embedding network (CPU and GPU).
struct CampPlusModels {
  std::shared_ptr<const platform::ml::MLModel> preprocessor;
  std::shared_ptr<const platform::ml::MLModel> model;

  // The engine's models folder. Never a shared temporary folder, where others could plant
  // models: throws ModelsDirectoryError when the user has no home folder.
  static std::filesystem::path defaultModelsDirectory();
  // Both compiled models are in `folder`.
  static bool modelsExist(const std::filesystem::path& folder);
  // The "campplus" folder, fetched unless its models are there (or always, with `force`).
  static std::filesystem::path download(bool force = false, const ProgressHandler& progress = {});
  // Compiled models, or packages compiled on the way. Throws ASRError(processingFailed) for a
  // model that is in neither form, and the loader's error.
  static CampPlusModels load(const std::filesystem::path& folder);
  static CampPlusModels downloadAndLoad(const ProgressHandler& progress = {});
};

// One unit-length speaker embedding of a stretch of speech; one call at a time.
class CampPlusEmbedder {
 public:
  explicit CampPlusEmbedder(CampPlusModels models) : models_(std::move(models)) {}

  static CampPlusEmbedder load(const ProgressHandler& progress = {});

  // Throws ASRError(processingFailed) when a model gives no "features" or "embedding", and the
  // models' and the audio file's errors.
  std::vector<float> embed(std::span<const float> samples) const;
  std::vector<float> embed(const std::filesystem::path& audioFile) const;

  // The dot product over the positions both have: the cosine of two unit embeddings.
  static float similarity(std::span<const float> a, std::span<const float> b);

 private:
  CampPlusModels models_;
  mutable std::mutex mutex_;
};

}  // namespace corvane
