#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ml/testing/scripted_model.h"

namespace platform::ml {
class MLModel;
}

namespace corvane::testing {

// A stand-in for the Silero model whose speech probability is the last sample of the chunk it
// is given (so a chunk filled with p scores p), and whose next state is the previous one plus
// 1 (hidden) and plus 2 (cell), so tests can follow the state from chunk to chunk.
class ScriptedVadModel {
 public:
  struct Call {
    std::vector<float> audio;
    std::vector<float> hidden;
    std::vector<float> cell;
  };

  struct Options {
    // An output the model does not give.
    std::optional<std::string> omittedOutput;
    // Outputs named as some converters name them: "SILERO_VAD_OUTPUT_0" for "vad_output".
    bool renamedOutputs = false;
  };

  ScriptedVadModel() : ScriptedVadModel(Options{}) {}
  explicit ScriptedVadModel(Options options);

  std::shared_ptr<platform::ml::MLModel> load() const;
  const std::vector<Call>& calls() const { return *calls_; }

 private:
  std::string url_;
  std::shared_ptr<std::vector<Call>> calls_;
  std::unique_ptr<platform::ml::testing::ScriptedModel> scripted_;
};

// A signal of 4,096-sample chunks, chunk i filled with probabilities[i].
std::vector<float> chunkSignal(const std::vector<float>& probabilities);

}  // namespace corvane::testing
