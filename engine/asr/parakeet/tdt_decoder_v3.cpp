#include "engine/asr/parakeet/tdt_decoder_v3.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>

#include "engine/asr/parakeet/encoder_frame_view.h"
#include "engine/asr/parakeet/joint_decision.h"
#include "engine/asr/parakeet/tdt_token_filters.h"
#include "engine/foundation/ml_multi_array_extensions.h"
#include "platform/error/error.h"

namespace corvane {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLPredictionOptions;

// Frames the decoder starts at when a carried window seam and its adjustment are both zero.
constexpr int kZeroSeamStartFrame = 25;
// Upper bound of what a decode reserves up front for its token lists.
constexpr int kReservedTokens = 1024;

// The prediction network's inputs for a whole decode: the token array and the state's LSTM
// arrays as they stand at each prediction.
class PredictionInput final : public platform::ml::MLFeatureProvider {
 public:
  PredictionInput(std::shared_ptr<MLMultiArray> targets, std::shared_ptr<MLMultiArray> targetLength,
                  const TdtDecoderState& state)
      : targets_(std::move(targets)), targetLength_(std::move(targetLength)), state_(state) {}

  std::set<std::string> featureNames() const override {
    return {"targets", "target_length", "h_in", "c_in"};
  }

  std::optional<MLFeatureValue> featureValue(std::string_view name) const override {
    if (name == "targets") return MLFeatureValue(targets_);
    if (name == "target_length") return MLFeatureValue(targetLength_);
    if (name == "h_in") return MLFeatureValue(state_.hiddenState);
    if (name == "c_in") return MLFeatureValue(state_.cellState);
    return std::nullopt;
  }

 private:
  std::shared_ptr<MLMultiArray> targets_;
  std::shared_ptr<MLMultiArray> targetLength_;
  const TdtDecoderState& state_;
};

// A projection backing where the model fixes a rank-3 layout; the layer converts whatever
// element type the model produces into it.
std::shared_ptr<MLMultiArray> projectionBacking(const MLModel& model) {
  const auto* feature = model.modelDescription().output("decoder");
  if (feature == nullptr || !feature->multiArrayConstraint) return nullptr;
  const auto& shape = feature->multiArrayConstraint->shape;
  if (shape.size() != 3 || !std::ranges::all_of(shape, [](std::int64_t d) { return d > 0; })) {
    return nullptr;
  }
  return MLMultiArray::create(shape, MLMultiArrayDataType::float32);
}

// Runs the prediction network on one token, writing the new LSTM state into the state's own
// arrays and keeping the projection in the state.
class PredictionNetwork {
 public:
  PredictionNetwork(const MLModel& model, TdtDecoderState& state, const MLPredictionOptions& base)
      : model_(model),
        state_(state),
        targets_(MLMultiArray::create({1, 1}, MLMultiArrayDataType::int32)),
        input_(targets_, MLMultiArray::create({1}, MLMultiArrayDataType::int32, 1), state),
        options_(base) {
    options_.outputBackings.insert_or_assign("h_out", state.hiddenState);
    options_.outputBackings.insert_or_assign("c_out", state.cellState);
    if (auto projection = projectionBacking(model)) {
      options_.outputBackings.insert_or_assign("decoder", std::move(projection));
    }
    hiddenBacking_ = &options_.outputBackings.find("h_out")->second;
    cellBacking_ = &options_.outputBackings.find("c_out")->second;
  }

  void run(int token) {
    *targets_->data<std::int32_t>() = token;
    // The state's arrays are the backings, so the model writes the new LSTM state in place.
    *hiddenBacking_ = state_.hiddenState;
    *cellBacking_ = state_.cellState;
    const auto result = model_.prediction(input_, options_);
    state_.updateFromDecoderOutput(*result);
    state_.predictorOutput = requireMultiArrayOutput(*result, "decoder", "Invalid decoder output");
    ++runs_;
  }

  // Predictions made so far in this decode.
  int runs() const { return runs_; }

 private:
  const MLModel& model_;
  TdtDecoderState& state_;
  std::shared_ptr<MLMultiArray> targets_;
  PredictionInput input_;
  MLPredictionOptions options_;
  std::shared_ptr<MLMultiArray>* hiddenBacking_ = nullptr;
  std::shared_ptr<MLMultiArray>* cellBacking_ = nullptr;
  int runs_ = 0;
};

float clampedProbability(float probability) {
  if (!std::isfinite(probability)) return 0;
  return std::clamp(probability, 0.0f, 1.0f);
}

void checkCancellation(const std::stop_token& stop) {
  if (stop.stop_requested()) throw platform::CancellationError();
}

TdtHypothesis emptyHypothesis(const TdtDecoderState& state) {
  TdtHypothesis hypothesis;
  hypothesis.decState = state;
  return hypothesis;
}

}  // namespace

TdtDecoderV3::TdtDecoderV3(AppLogger logger, ASRConfig config, TdtModelInference modelInference)
    : logger_(std::move(logger)),
      config_(std::move(config)),
      modelInference_(std::move(modelInference)) {}

const std::set<int>& TdtDecoderV3::defaultPunctuationTokenIds() {
  static const std::set<int> ids{7883, 7956, 8020};
  return ids;
}

TdtHypothesis TdtDecoderV3::decode(const std::shared_ptr<MLMultiArray>& encoderOutput,
                                   int encoderSequenceLength, int actualAudioFrames,
                                   const MLModel& decoderModel, const MLModel& jointModel,
                                   TdtDecoderState& decoderState, const TdtDecodeOptions& options,
                                   std::stop_token stop) {
  const TdtConfig& tdt = config_.tdtConfig;
  const int blankId = tdt.blankId;
  if (encoderSequenceLength < 2) return emptyHypothesis(decoderState);

  const EncoderFrameView frames(encoderOutput, encoderSequenceLength, config_.encoderHiddenSize);

  int t = 0;
  if (options.startFrameOverride) {
    t = *options.startFrameOverride;
  } else if (!decoderState.timeJump) {
    t = options.contextFrameAdjustment;
  } else if (*decoderState.timeJump == 0 && options.contextFrameAdjustment == 0) {
    t = kZeroSeamStartFrame;
  } else {
    t = std::max(0, options.contextFrameAdjustment + *decoderState.timeJump);
  }
  const int frameCount = std::min(actualAudioFrames, encoderSequenceLength);
  if (t >= frameCount) return emptyHypothesis(decoderState);
  const int lastFrame = frameCount - 1;

  TdtHypothesis hypothesis;
  hypothesis.decState = decoderState;
  hypothesis.lastToken = decoderState.lastToken;
  const int reserved =
      std::clamp(tdt.maxTokensPerChunk + tdt.maxSymbolsPerStep, 0, kReservedTokens);
  hypothesis.ySequence.reserve(reserved);
  hypothesis.timestamps.reserve(reserved);
  hypothesis.tokenDurations.reserve(reserved);
  hypothesis.tokenConfidences.reserve(reserved);

  JointStepArrays joint = JointStepArrays::make(jointModel, config_.encoderHiddenSize,
                                                modelInference_.predictionOptions);
  PredictionNetwork prediction(decoderModel, decoderState, modelInference_.predictionOptions);
  const bool wantsTopK = options.language.has_value();
  JointDecision decision;

  if (!decoderState.lastToken && !decoderState.predictorOutput) {
    fill(*decoderState.hiddenState, 0);
    fill(*decoderState.cellState, 0);
    prediction.run(blankId);
  }

  // The decoder step is rewritten only when the projection changed since it was last copied.
  int preparedAtRun = -1;
  const auto prepareProjection = [&] {
    if (!decoderState.predictorOutput) prediction.run(hypothesis.lastToken.value_or(blankId));
    if (preparedAtRun != prediction.runs()) {
      prepareDecoderStep(*decoderState.predictorOutput, joint.decoderStep);
      preparedAtRun = prediction.runs();
    }
  };

  struct Step {
    int token;
    float confidence;
    int duration;
  };
  const auto jointStep = [&](int frame, bool filtered) {
    readJointDecision(frames, frame, jointModel, joint, wantsTopK, decision);
    Step step{decision.token, clampedProbability(decision.probability),
              durationForBin(decision.durationBin, tdt.durationBins)};
    if (filtered) {
      std::optional<std::span<const int>> ids;
      std::optional<std::span<const float>> logits;
      if (decision.hasTopK) {
        ids = decision.topKIds;
        logits = decision.topKLogits;
      }
      applyLanguageScriptFilter(step.token, step.confidence, ids, logits, options.language,
                                options.vocabulary, blankId);
      if (options.language == Language::french && decision.hasTopK &&
          options.vocabulary != nullptr) {
        applyFrenchTokenOverride(step.token, step.confidence, *ids, *logits, *options.vocabulary,
                                 blankId);
      }
    }
    return step;
  };

  const auto record = [&](int token, int globalFrame, float confidence, int duration) {
    if (!options.emitFromGlobalFrame || globalFrame >= *options.emitFromGlobalFrame) {
      hypothesis.ySequence.push_back(token);
      hypothesis.score += confidence;
      hypothesis.timestamps.push_back(globalFrame);
      hypothesis.tokenConfidences.push_back(confidence);
      hypothesis.tokenDurations.push_back(duration);
    } else {
      hypothesis.suppressedTokens.push_back(token);
      hypothesis.suppressedTimestamps.push_back(globalFrame);
    }
    hypothesis.lastToken = token;
    prediction.run(token);
  };

  int tokensDecoded = 0;
  int lastEmissionFrame = -1;
  int symbolsAtFrame = 0;
  while (t < frameCount) {
    checkCancellation(stop);
    prepareProjection();
    Step step = jointStep(std::min(t, lastFrame), true);
    if (step.token != blankId && step.duration == 0) {
      step.duration = t == lastEmissionFrame && symbolsAtFrame > 0 ? 1 : 0;
    }
    int next = t + (step.token == blankId ? std::max(step.duration, 1) : step.duration);

    while (step.token == blankId && next < frameCount) {
      t = next;
      checkCancellation(stop);
      step = jointStep(std::min(t, lastFrame), true);
      next = t + (step.token == blankId ? std::max(step.duration, 1) : step.duration);
    }

    if (next < frameCount && step.token != blankId) {
      if (++tokensDecoded > tdt.maxTokensPerChunk) break;
      record(step.token, t + options.globalFrameOffset, step.confidence, step.duration);

      bool force = false;
      if (t == lastEmissionFrame) {
        force = ++symbolsAtFrame >= tdt.maxSymbolsPerStep;
      } else if (tdt.maxSymbolsPerStep > 1) {
        symbolsAtFrame = 1;
        lastEmissionFrame = t;
      } else {
        force = true;
      }
      if (force) {
        // Forced on means past this frame: clamping to the last frame alone would keep the
        // decoder on it, emitting the same tokens until the token cap.
        next = std::max(std::min(next + 1, lastFrame), t + 1);
        lastEmissionFrame = -1;
        symbolsAtFrame = 0;
      }
    }
    t = next;
  }

  if (options.isLastChunk && tdt.maxSymbolsPerStep > 0) {
    const int available = frames.count();
    const int flushFrames[] = {0, std::min(lastFrame, available - 1),
                               std::min(std::max(0, frameCount - 2), available - 1)};
    int u = t;
    int blanks = 0;
    for (int k = 0; k < tdt.maxSymbolsPerStep; ++k) {
      if (blanks >= tdt.consecutiveBlankLimit) break;
      checkCancellation(stop);
      prepareProjection();
      const int frame = k % 3 == 0 ? std::min(u, available - 1) : flushFrames[k % 3];
      const Step step = jointStep(frame, false);
      if (step.token == blankId) {
        ++blanks;
      } else {
        record(step.token, std::min(u, lastFrame) + options.globalFrameOffset, step.confidence,
               step.duration);
        blanks = 0;
      }
      u = std::min(u + std::max(step.duration, 1), frameCount);
    }
    decoderState.predictorOutput = nullptr;
  }

  if (hypothesis.lastToken) {
    decoderState.lastToken = hypothesis.lastToken;
    const std::set<int>& punctuation = options.punctuationTokenIds != nullptr
                                           ? *options.punctuationTokenIds
                                           : defaultPunctuationTokenIds();
    if (punctuation.contains(*hypothesis.lastToken)) decoderState.predictorOutput = nullptr;
  }
  if (options.isLastChunk) {
    decoderState.timeJump.reset();
  } else {
    decoderState.timeJump = t - frameCount;
  }
  return hypothesis;
}

}  // namespace corvane
