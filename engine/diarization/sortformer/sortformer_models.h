#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "engine/models/download_progress.h"
#include "engine/models/sortformer_config.h"
#include "platform/ml/ml_compute_units.h"
#include "platform/ml/ml_model_configuration.h"

namespace platform::ml {
class MLFeatureProvider;
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

// The streaming Sortformer network (pre-encoder, encoder and speaker head in one prediction) and
// the input buffers every prediction reuses. Copies share the model and the buffers, so two
// predictions on one model set must not overlap.
class SortformerModels {
 public:
  // The streaming geometry a model was exported with, from its metadata.
  struct EmbeddedConfig {
    std::int64_t chunkLen = 0;
    std::int64_t chunkLeftContext = 0;
    std::int64_t chunkRightContext = 0;
    std::int64_t fifoLen = 0;
    std::int64_t spkcacheLen = 0;

    friend bool operator==(const EmbeddedConfig&, const EmbeddedConfig&) = default;
  };

  struct MainModelOutput {
    std::vector<float> predictions;      // frame-major, cache then FIFO then chunk frames
    std::vector<float> chunkEmbeddings;  // frame-major, preEncoderDims values a frame
    std::int64_t chunkLength = 0;        // valid chunk frames, contexts included
  };

  // Makes the buffers for `config`'s geometry; their allocation error is thrown.
  SortformerModels(const SortformerConfig& config,
                   std::shared_ptr<const platform::ml::MLModel> main, double compilationDuration);

  const std::shared_ptr<const platform::ml::MLModel>& mainModel() const { return mainModel_; }
  double compilationDuration() const { return compilationDuration_; }
  // Absent when the metadata lacks a key or holds anything but a plain decimal number.
  std::optional<EmbeddedConfig> embeddedConfig() const;

  // Inputs longer than their buffer are cut, shorter ones zero-padded. Prediction errors pass
  // through; a missing output is SortformerError(inferenceFailed).
  MainModelOutput runMainModel(std::span<const float> chunk, std::int64_t chunkLength,
                               std::span<const float> spkcache, std::int64_t spkcacheLength,
                               std::span<const float> fifo, std::int64_t fifoLength,
                               const SortformerConfig& config) const;
  // The same into `output`, whose lists keep their storage from chunk to chunk.
  void runMainModel(std::span<const float> chunk, std::int64_t chunkLength,
                    std::span<const float> spkcache, std::int64_t spkcacheLength,
                    std::span<const float> fifo, std::int64_t fifoLength,
                    MainModelOutput& output) const;

  // The CPU for the large fp16 high-context models on machines under 8 GiB, where compiling
  // them for the accelerator takes minutes; all units otherwise.
  static platform::ml::MLComputeUnits recommendedComputeUnits(const SortformerConfig& config);
  static platform::ml::MLComputeUnits recommendedComputeUnits(const SortformerConfig& config,
                                                              double physicalMemoryGiB);
  static platform::ml::MLModelConfiguration defaultConfiguration();

  // Compiles the package at `mainModelPath` and loads it.
  static SortformerModels load(const SortformerConfig& config,
                               const std::filesystem::path& mainModelPath,
                               std::optional<platform::ml::MLComputeUnits> computeUnits);
  // Finds or downloads the configuration's model in the "sortformer" folder of the models folder
  // (`cacheDirectory`, else the default one) and loads it. A configuration without a variant is
  // SortformerError(modelLoadFailed) before anything is fetched; download errors pass through.
  static SortformerModels loadFromHuggingFace(
      const SortformerConfig& config, const std::optional<std::filesystem::path>& cacheDirectory,
      std::optional<platform::ml::MLComputeUnits> computeUnits,
      const ProgressHandler& progressHandler, std::stop_token stop = {});

 private:
  std::shared_ptr<const platform::ml::MLModel> mainModel_;
  double compilationDuration_ = 0.0;
  std::shared_ptr<platform::ml::MLMultiArray> chunkArray_;
  std::shared_ptr<platform::ml::MLMultiArray> chunkLengthArray_;
  std::shared_ptr<platform::ml::MLMultiArray> fifoArray_;
  std::shared_ptr<platform::ml::MLMultiArray> fifoLengthArray_;
  std::shared_ptr<platform::ml::MLMultiArray> spkcacheArray_;
  std::shared_ptr<platform::ml::MLMultiArray> spkcacheLengthArray_;
  // The six arrays above under their input names, made once: every chunk refills the arrays.
  std::shared_ptr<const platform::ml::MLFeatureProvider> mainInput_;
};

}  // namespace corvane
