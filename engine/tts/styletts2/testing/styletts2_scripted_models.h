#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ml/ml_compute_units.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane::testing {

// The eight StyleTTS2 models and the six bucket models in `base`/styletts2 as complete folders,
// scripted: the text encoder answers 4 channels per token, BERT an 8-wide embedding and 6
// channels of d_en over its token length, the reference encoder the mel's mean 256 times, the
// sampler its "noise_init", the duration predictor 3 channels per token and logits that give
// every token `framesPerToken` frames, the F0 stage curves of 2F values and a source of 300F,
// the first decoder 512 x 2F values and the second `audioSamples` samples (600 F by default).
// What the models were given is recorded.
class StyleTTS2ScriptedModels {
 public:
  // `bertOutputCount` 3 gives the BERT models a third output.
  explicit StyleTTS2ScriptedModels(const std::filesystem::path& base, int bertOutputCount = 2);

  const std::filesystem::path& folder() const { return folder_; }

  struct Record {
    std::vector<std::string> bertModelsUsed;  // file names
    std::vector<std::int64_t> bertTokenLengths;
    std::vector<std::int32_t> bertAttention;
    std::vector<float> noiseInit;
    std::vector<float> noisesAux;
    std::vector<std::int64_t> f0EnShape;
    std::vector<float> decoderRef;
    int predictions = 0;
  };
  Record record() const;

  void setFramesPerToken(int frames);
  void setNaNLogits(bool nan);
  void setAudioSamples(std::optional<std::int64_t> samples);
  void setDEnLength(std::optional<std::int64_t> length);
  std::vector<platform::ml::MLComputeUnits> loadsOf(const std::string& name) const;

 private:
  void add(const std::string& name, platform::ml::testing::ScriptedFunction function,
           std::vector<std::string> outputs);

  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  Record record_;
  int framesPerToken_ = 2;
  bool nanLogits_ = false;
  std::optional<std::int64_t> audioSamples_;
  int bertOutputCount_;
  std::optional<std::int64_t> dEnLength_;
  std::map<std::string, std::unique_ptr<platform::ml::testing::ScriptedModel>> models_;
};

}  // namespace corvane::testing
