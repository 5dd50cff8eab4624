#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/foundation/app_logger.h"
#include "engine/tts/supertonic3/supertonic3_config.h"
#include "platform/ml/ml_compute_units.h"

namespace platform::ml {
class MLModel;
struct MLModelConfiguration;
}  // namespace platform::ml

namespace corvane {

// Owns the engine's models and configuration: makes sure the chosen variant's assets are on
// disk, reads "tts.json", loads the text encoder, duration predictor and vocoder, and the
// vector estimator as one dynamic model or one fixed-length model per latent bucket, loaded
// the first time a bucket is needed. Every operation runs under the store's lock.
class Supertonic3ModelStore {
 public:
  struct VectorEstimatorModel {
    std::shared_ptr<platform::ml::MLModel> model;
    // The latent length the model expects: the requested one, or the bucket that holds it.
    std::int64_t latentLength = 0;
  };

  Supertonic3ModelStore(std::optional<std::filesystem::path> directory,
                        platform::ml::MLComputeUnits computeUnits,
                        Supertonic3VectorEstimator vectorEstimatorOption);

  // Throws the downloader's error, or Supertonic3Error modelFileNotFound / corruptedModel.
  void loadIfNeeded();

  // Each throws Supertonic3Error notInitialized while its model is not loaded.
  std::shared_ptr<platform::ml::MLModel> textEncoder() const;
  std::shared_ptr<platform::ml::MLModel> durationPredictor() const;
  std::shared_ptr<platform::ml::MLModel> vocoder() const;
  VectorEstimatorModel vectorEstimator(std::int64_t latentLength);

  std::filesystem::path repositoryDirectory() const;
  std::filesystem::path unicodeIndexerURL() const;
  Supertonic3Config config() const;

  // Drops every model; the folder and the configuration stay.
  void unload();

 private:
  std::shared_ptr<platform::ml::MLModel> loadModel(
      const std::filesystem::path& folder, const std::string& name,
      const platform::ml::MLModelConfiguration& configuration) const;
  // cpuOnly switches every model to the CPU; otherwise the vector estimator keeps its own units.
  platform::ml::MLComputeUnits vectorEstimatorUnits(platform::ml::MLComputeUnits preferred) const;
  void readConfig(const std::filesystem::path& folder);

  AppLogger logger_{"Supertonic3ModelStore"};
  const std::optional<std::filesystem::path> directory_;
  const platform::ml::MLComputeUnits computeUnits_;
  const Supertonic3VectorEstimator vectorEstimatorOption_;

  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> repoDirectory_;
  std::shared_ptr<platform::ml::MLModel> textEncoderModel_;
  std::shared_ptr<platform::ml::MLModel> durationPredictorModel_;
  std::shared_ptr<platform::ml::MLModel> vocoderModel_;
  std::shared_ptr<platform::ml::MLModel> vectorEstimatorModel_;
  std::map<std::int64_t, std::shared_ptr<platform::ml::MLModel>> bucketModels_;
  Supertonic3Config config_;
};

}  // namespace corvane
