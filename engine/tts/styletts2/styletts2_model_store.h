#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/foundation/app_logger.h"
#include "platform/ml/ml_compute_units.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

// The eight default models of the engine and the BERT and sampler models of the length buckets,
// each loaded the first time an input needs it (its two files fetched then). Every operation
// runs under the store's lock.
class StyleTTS2ModelStore {
 public:
  enum class Role {
    textEncoder,
    bert,
    refEncoder,
    fusedDiffusionSampler,
    durationPredictor,
    fusedF0nHarSource,
    decoderPre,
    decoderUpsample,
  };

  // `computeUnits` is a switch: cpuOnly puts every model on the CPU; anything else gives each
  // model the units it runs best on.
  StyleTTS2ModelStore(std::optional<std::filesystem::path> directory,
                      platform::ml::MLComputeUnits computeUnits);

  // Throws the downloader's error, or StyleTTS2Error modelFileNotFound / corruptedModel.
  void loadIfNeeded();

  // Throws StyleTTS2Error notInitialized while the model is not loaded.
  std::shared_ptr<platform::ml::MLModel> model(Role role) const;

  // The default model up to 57 tokens, else the smallest bucket that holds the count.
  std::shared_ptr<platform::ml::MLModel> bertModel(std::int64_t tokenCount);
  std::shared_ptr<platform::ml::MLModel> samplerModel(std::int64_t tokenCount);
  // Throws StyleTTS2Error noBucketAvailable above the largest bucket.
  static void validateTokenCount(std::int64_t tokenCount);

  std::filesystem::path repositoryDirectory() const;

  void unload();

 private:
  std::shared_ptr<platform::ml::MLModel> bucketModel(
      std::int64_t tokenCount, Role defaultRole,
      std::map<std::int64_t, std::shared_ptr<platform::ml::MLModel>>& table,
      const std::string& filePrefix);
  std::shared_ptr<platform::ml::MLModel> loadModel(const std::filesystem::path& folder,
                                                   const std::string& name,
                                                   platform::ml::MLComputeUnits units) const;
  platform::ml::MLComputeUnits unitsFor(platform::ml::MLComputeUnits preferred) const;

  AppLogger logger_{"StyleTTS2ModelStore"};
  const std::optional<std::filesystem::path> directory_;
  const platform::ml::MLComputeUnits computeUnits_;

  mutable std::mutex mutex_;
  std::array<std::shared_ptr<platform::ml::MLModel>, 8> models_;
  std::map<std::int64_t, std::shared_ptr<platform::ml::MLModel>> bucketBertModels_;
  std::map<std::int64_t, std::shared_ptr<platform::ml::MLModel>> bucketSamplerModels_;
  std::optional<std::filesystem::path> repoDirectory_;
};

}  // namespace corvane
