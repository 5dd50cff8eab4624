#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/tts/inflect/inflect_variant.h"
#include "platform/ml/ml_compute_units.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane::testing {

// The encoder and the eight synthesizer models of a variant in `base`/inflect-v2-coreml/<variant>
// as complete folders, scripted. By default the encoder answers, for every position i and
// channel c, "m_p" = 0.001 i, "logs_p" = 0 and "logw" = a little below ln 2 (two frames a
// symbol), and a synthesizer answers each frame's channel mean held for its 256 samples, for
// every frame of its bucket. Tests replace either answer; what the models were given is
// recorded.
class InflectScriptedModels {
 public:
  using EncoderAnswer = std::function<platform::ml::testing::ScriptedOutputs(
      const std::vector<std::int32_t>& tokens)>;
  // The bucket length, the latent (C x bucket values) and the frame mask.
  using SynthesizerAnswer = std::function<platform::ml::testing::ScriptedOutputs(
      std::int64_t bucket, const std::vector<float>& latent, const std::vector<float>& mask)>;

  InflectScriptedModels(const std::filesystem::path& base, InflectVariant variant);

  const std::filesystem::path& folder() const { return folder_; }

  void setEncoderAnswer(EncoderAnswer answer);
  void setSynthesizerAnswer(SynthesizerAnswer answer);
  // The default encoder answer with these log durations at the first positions.
  void setLogDurations(std::vector<float> logw);

  struct Record {
    std::vector<std::int32_t> tokens;
    std::vector<float> tokenMask;
    std::vector<std::int64_t> buckets;
    std::vector<float> latent;
    std::vector<float> frameMask;
    int encoderPredictions = 0;
  };
  Record record() const;
  std::vector<platform::ml::MLComputeUnits> loadsOf(const std::string& name) const;

  // The default answers, for tests that change one part of them.
  static platform::ml::testing::ScriptedOutputs defaultEncoderOutputs(
      std::int64_t channels, const std::vector<float>& logw);
  static platform::ml::testing::ScriptedOutputs heldFrameMeans(std::int64_t channels,
                                                               std::int64_t bucket,
                                                               const std::vector<float>& latent);

 private:
  void add(const std::string& name, platform::ml::testing::ScriptedFunction function);

  std::filesystem::path folder_;
  std::int64_t channels_;
  mutable std::mutex mutex_;
  Record record_;
  EncoderAnswer encoderAnswer_;
  SynthesizerAnswer synthesizerAnswer_;
  std::map<std::string, std::unique_ptr<platform::ml::testing::ScriptedModel>> models_;
};

}  // namespace corvane::testing
