#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "engine/asr/parakeet/tdt_decoder_state.h"
#include "engine/asr/parakeet/tdt_hypothesis.h"
#include "engine/asr/parakeet/tdt_model_inference.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/asr_config.h"
#include "engine/foundation/language.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {

// How one decode call sits in its stream. Defaults: start at frame 0 of a middle chunk, frames
// not shifted, no language hint, every token kept.
struct TdtDecodeOptions {
  // Start frame, or the adjustment added to the carried timeJump.
  int contextFrameAdjustment = 0;
  // The audio ends with this call: the final flush runs and timeJump is cleared.
  bool isLastChunk = false;
  // Added to every frame written to the hypothesis.
  int globalFrameOffset = 0;
  // Script hint; none means no top-K reading and no token filtering.
  std::optional<Language> language = std::nullopt;
  // Token pieces for the script filters; must outlive the call.
  const std::map<int, std::string>* vocabulary = nullptr;
  // Tokens after which the cached projection is dropped; null means {7883, 7956, 8020}.
  const std::set<int>* punctuationTokenIds = nullptr;
  // Tokens whose global frame is below it are withheld (suppressedTokens).
  std::optional<int> emitFromGlobalFrame = std::nullopt;
  // Explicit start frame.
  std::optional<int> startFrameOverride = std::nullopt;
};

// Greedy token-and-duration transducer search over one encoder output: the prediction network
// ("decoder" model) and the joint network ("joint decision" model) alternate, each joint step
// giving the next token and how many frames to move on. Made fresh for each inference pass; a
// call has exclusive use of its decoder state and its model inference. Logs nothing.
class TdtDecoderV3 {
 public:
  TdtDecoderV3(AppLogger logger, ASRConfig config, TdtModelInference modelInference);

  // Decodes min(actualAudioFrames, encoderSequenceLength) frames of `encoderOutput`
  // ([1, H, T] or [1, T, H] float32, H = config.encoderHiddenSize) and updates `decoderState`
  // in place. Throws ASRError::processingFailed for malformed model outputs, the model layer's
  // errors unchanged, and platform::CancellationError when `stop` is requested.
  TdtHypothesis decode(const std::shared_ptr<platform::ml::MLMultiArray>& encoderOutput,
                       int encoderSequenceLength, int actualAudioFrames,
                       const platform::ml::MLModel& decoderModel,
                       const platform::ml::MLModel& jointModel, TdtDecoderState& decoderState,
                       const TdtDecodeOptions& options = {}, std::stop_token stop = {});

  const AppLogger& logger() const { return logger_; }
  const ASRConfig& config() const { return config_; }
  const TdtModelInference& modelInference() const { return modelInference_; }

  // Punctuation tokens of the default vocabulary.
  static const std::set<int>& defaultPunctuationTokenIds();

 private:
  AppLogger logger_;
  ASRConfig config_;
  TdtModelInference modelInference_;
};

}  // namespace corvane
