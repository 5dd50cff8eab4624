#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/ml/testing/scripted_model.h"

namespace platform::ml {
class MLModel;
}

namespace larkspur::testing {

// What a scripted decoder sees at one step. Its key cache holds, at every written position, the
// token that was fed there, so `history` is the context a real decoder would attend to.
struct DecoderStepView {
  std::int64_t inputId = 0;
  std::int64_t cacheLength = 0;
  // Tokens at the open positions before the update slot, then the input token.
  std::vector<std::int64_t> history;
  // Cache length, update slot and open positions agree: positions 0 … slot are open and the slot
  // is the cache length.
  bool consistent = false;
  // Element 0 of the encoder output: what the audio of the window says.
  float audioCode = 0;
};

// Fills the step's logits (all 0 on entry).
using DecoderScript = std::function<void(const DecoderStepView&, std::span<float> logits)>;

// Logit 10 for `token`: greedy sampling picks it with a log-probability close to 0.
void favour(std::span<float> logits, std::int64_t token);

struct ScriptedDecoderShape {
  std::int64_t embedDim = 4;
  std::int64_t maxSequenceLength = 224;
  std::int64_t encoderFrames = 8;
  std::int64_t vocabularySize = 0;  // the test tokenizer's when 0
  bool alignmentHeads = true;
  bool valueUpdates = true;
  // Off: the model declares its logits but its predictions leave them out.
  bool answersWithLogits = true;
};

// A decoder model in the engine's cache-external layout whose logits a script computes.
class ScriptedWhisperDecoder {
 public:
  ScriptedWhisperDecoder(std::filesystem::path url, ScriptedDecoderShape shape,
                         DecoderScript script);
  std::shared_ptr<platform::ml::MLModel> load() const;
  int predictionCount() const { return model_.predictionCount(); }

 private:
  std::filesystem::path url_;
  platform::ml::testing::ScriptedModel model_;
};

// A prefill model that caches [start of transcript, language, task] for three positions and
// remembers what it was asked.
class ScriptedWhisperPrefill {
 public:
  ScriptedWhisperPrefill(std::filesystem::path url, std::int64_t embedDim);
  std::shared_ptr<platform::ml::MLModel> load() const;
  std::int64_t lastTaskFlag() const { return *lastTaskFlag_; }
  std::int64_t lastLanguage() const { return *lastLanguage_; }
  int predictionCount() const { return model_.predictionCount(); }

 private:
  std::filesystem::path url_;
  std::shared_ptr<std::int64_t> lastTaskFlag_;
  std::shared_ptr<std::int64_t> lastLanguage_;
  platform::ml::testing::ScriptedModel model_;
};

// A log-mel model over windows of `windowSamples` samples and an encoder after it: the encoder
// output's element 0 is the largest absolute sample of the window, so a test steers each window
// by its loudness.
class ScriptedWhisperFrontEnd {
 public:
  ScriptedWhisperFrontEnd(std::filesystem::path melUrl, std::filesystem::path encoderUrl,
                          std::int64_t windowSamples, std::int64_t encoderFrames = 8);
  std::shared_ptr<platform::ml::MLModel> loadMel() const;
  std::shared_ptr<platform::ml::MLModel> loadEncoder() const;
  int windowsEncoded() const { return encoder_.predictionCount(); }

 private:
  std::filesystem::path melUrl_;
  std::filesystem::path encoderUrl_;
  platform::ml::testing::ScriptedModel mel_;
  platform::ml::testing::ScriptedModel encoder_;
};

}  // namespace larkspur::testing
