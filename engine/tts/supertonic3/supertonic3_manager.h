#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/tts/supertonic3/supertonic3_config.h"
#include "engine/tts/supertonic3/supertonic3_synthesizer.h"
#include "platform/ml/ml_compute_units.h"

namespace corvane {

class Supertonic3ModelStore;
struct Supertonic3VoiceStyle;

// The entry of the Supertonic-3 engine: text in one of 32 languages becomes mono samples at the
// models' rate (44.1 kHz by default), chunk by chunk, with silence between chunks. One
// operation runs at a time: cleanup() waits for a running synthesis.
class Supertonic3Manager {
 public:
  struct Synthesis {
    std::vector<float> samples;
    float duration = 0;
  };

  Supertonic3Manager(
      std::optional<std::filesystem::path> directory, platform::ml::MLComputeUnits computeUnits,
      Supertonic3VectorEstimator vectorEstimator = Supertonic3VectorEstimator::defaultOption(),
      Supertonic3UniformSource uniform = supertonic3SystemUniform);

  // A manager already initialized; throws what initialize() throws.
  static std::unique_ptr<Supertonic3Manager> create(
      std::optional<std::filesystem::path> directory, platform::ml::MLComputeUnits computeUnits,
      Supertonic3VectorEstimator vectorEstimator = Supertonic3VectorEstimator::defaultOption());

  bool isAvailable() const;
  // The rate of the models' audio, as their configuration gives it; throws Supertonic3Error
  // notInitialized before initialize().
  int sampleRate() const;

  // Fetches what is missing, loads the models and reads "unicode_indexer.json"; returns at once
  // when already done. Throws the store's errors or Supertonic3Error unicodeIndexerLoadFailed.
  void initialize();

  // `steps` vector-estimator steps (not negative), `speed` above 1 faster (at least 0.05),
  // `silenceDuration` seconds between chunks (finite). Throws std::invalid_argument for a
  // negative step count or a silence that is not a number, before any model runs; otherwise
  // Supertonic3Error.
  Synthesis synthesize(const std::string& text, const std::string& language,
                       const Supertonic3VoiceStyle& voiceStyle, int steps, float speed,
                       float silenceDuration);

  void cleanup();

 private:
  AppLogger logger_{"Supertonic3Manager"};
  const std::optional<std::filesystem::path> directory_;
  const platform::ml::MLComputeUnits computeUnits_;
  const Supertonic3VectorEstimator vectorEstimatorOption_;
  const Supertonic3UniformSource uniform_;

  mutable std::mutex mutex_;
  std::shared_ptr<Supertonic3ModelStore> store_;
  std::optional<Supertonic3Synthesizer> synthesizer_;
};

}  // namespace corvane
