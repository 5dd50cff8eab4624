#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/tts/supertonic3/supertonic3_config.h"
#include "engine/tts/supertonic3/supertonic3_voice_style.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane::testing {

// A complete Supertonic-3 folder below `base` for one vector-estimator option, whose models are
// scripted: the duration predictor answers `duration` seconds, the vector estimator adds one to
// the latent, and the vocoder gives `samplesPerFrame` samples of 0.5 per latent frame. What the
// models were asked is recorded.
class Supertonic3ScriptedModels {
 public:
  Supertonic3ScriptedModels(const std::filesystem::path& base, Supertonic3VectorEstimator option);

  const std::filesystem::path& folder() const { return folder_; }

  // The indexer maps every code point below 128 to itself.
  static std::vector<std::int64_t> asciiIndexer();
  // A style of the accepted shapes, every value `value`.
  static Supertonic3VoiceStyle style(float value = 0.5F);

  struct Record {
    std::vector<float> currentSteps;
    std::vector<float> totalSteps;
    std::vector<std::vector<std::int64_t>> estimatorLatentShapes;
    std::vector<float> firstEstimatorLatent;
    std::vector<float> estimatorMask;
    std::vector<std::int64_t> vocoderLatentShape;
    std::vector<float> vocoderLatent;
    int durationCalls = 0;
  };
  Record record() const;
  // The compute units each load of the model at `name` (relative to the folder) asked for.
  std::vector<platform::ml::MLComputeUnits> loadsOf(const std::string& name) const;

  void setDuration(float seconds);
  void setSamplesPerFrame(std::int64_t samples);
  // The name the vocoder gives its output ("wav" by default).
  void setVocoderOutputName(std::string name);

 private:
  void addModel(const std::string& name, platform::ml::testing::ScriptedFunction function,
                platform::ml::MLModelDescription description);

  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  Record record_;
  float duration_ = 1.0F;
  std::int64_t samplesPerFrame_ = 3072;
  std::string vocoderOutputName_ = "wav";
  std::map<std::string, std::unique_ptr<platform::ml::testing::ScriptedModel>> models_;
};

}  // namespace corvane::testing
