#include "engine/asr/parakeet/joint_decision.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "engine/asr/parakeet/encoder_frame_view.h"
#include "engine/asr/parakeet/tdt_decoder_state.h"
#include "engine/asr/parakeet/tdt_model_inference.h"
#include "engine/foundation/ane_memory_utils.h"
#include "engine/foundation/asr_error.h"

namespace corvane {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr std::string_view kTokenOutput = "token_id";
constexpr std::string_view kProbabilityOutput = "token_prob";
constexpr std::string_view kDurationOutput = "duration";

// A backing the model can write into without a conversion or reshape: the declared layout where
// the model fixes one, else one element of the usual type.
std::shared_ptr<MLMultiArray> outputBacking(const platform::ml::MLModel& model,
                                            std::string_view name, MLMultiArrayDataType usualType) {
  std::vector<std::int64_t> shape{1, 1, 1};
  MLMultiArrayDataType type = usualType;
  if (const auto* feature = model.modelDescription().output(name);
      feature != nullptr && feature->multiArrayConstraint) {
    const auto& declared = *feature->multiArrayConstraint;
    type = declared.dataType;
    if (!declared.shape.empty() &&
        std::ranges::all_of(declared.shape, [](std::int64_t d) { return d > 0; })) {
      shape = declared.shape;
    }
  }
  return MLMultiArray::create(std::move(shape), type);
}

// The message is built only when the output is missing: this runs on every step.
std::shared_ptr<MLMultiArray> requiredJointOutput(const platform::ml::MLFeatureProvider& result,
                                                  std::string_view name) {
  auto value = result.featureValue(name);
  if (!value || !value->multiArrayValue()) {
    throw ASRError::processingFailed("Joint decision output missing " + std::string(name));
  }
  return std::move(*value).multiArrayValue();
}

// A token id or duration bin as the output's own element type holds it.
int integerValue(const MLMultiArray& array, std::string_view name) {
  const double value = array.value(0);
  if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<int>::max()) {
    throw ASRError::processingFailed("Joint decision returned an invalid " + std::string(name));
  }
  return static_cast<int>(std::lround(value));
}

}  // namespace

JointStepArrays JointStepArrays::make(const platform::ml::MLModel& jointModel,
                                      int encoderHiddenSize,
                                      const platform::ml::MLPredictionOptions& baseOptions) {
  JointStepArrays arrays;
  const std::int64_t encoderShape[] = {1, encoderHiddenSize, 1};
  const std::int64_t decoderShape[] = {1, TdtDecoderState::kHiddenSize, 1};
  arrays.encoderStep =
      ANEMemoryUtils::createAlignedArray(encoderShape, MLMultiArrayDataType::float32, true);
  arrays.decoderStep =
      ANEMemoryUtils::createAlignedArray(decoderShape, MLMultiArrayDataType::float32, true);
  arrays.input =
      std::make_shared<ReusableJointInputProvider>(arrays.encoderStep, arrays.decoderStep);
  arrays.tokenOutput = outputBacking(jointModel, kTokenOutput, MLMultiArrayDataType::int32);
  arrays.probabilityOutput =
      outputBacking(jointModel, kProbabilityOutput, MLMultiArrayDataType::float32);
  arrays.durationOutput = outputBacking(jointModel, kDurationOutput, MLMultiArrayDataType::int32);
  arrays.options = baseOptions;
  arrays.options.outputBackings.insert_or_assign(std::string(kTokenOutput), arrays.tokenOutput);
  arrays.options.outputBackings.insert_or_assign(std::string(kProbabilityOutput),
                                                 arrays.probabilityOutput);
  arrays.options.outputBackings.insert_or_assign(std::string(kDurationOutput),
                                                 arrays.durationOutput);
  return arrays;
}

void readJointDecision(const EncoderFrameView& frames, int frame,
                       const platform::ml::MLModel& jointModel, JointStepArrays& arrays,
                       bool wantsTopK, JointDecision& decision) {
  frames.copyFrame(frame, arrays.encoderStep->data<float>(), arrays.encoderStep->strides()[1]);
  const auto result = jointModel.prediction(*arrays.input, arrays.options);

  const auto token = requiredJointOutput(*result, kTokenOutput);
  const auto probability = requiredJointOutput(*result, kProbabilityOutput);
  const auto duration = requiredJointOutput(*result, kDurationOutput);
  if (token->count() != 1 || probability->count() != 1 || duration->count() != 1) {
    throw ASRError::processingFailed("Joint decision returned unexpected tensor shapes");
  }
  // Each output is read through its own element type: models declare half-precision
  // probabilities or floating-point ids as readily as int32 and float32.
  decision.token = integerValue(*token, kTokenOutput);
  decision.probability = static_cast<float>(probability->value(0));
  decision.durationBin = integerValue(*duration, kDurationOutput);

  decision.hasTopK = false;
  if (!wantsTopK) {
    decision.topKIds.clear();
    decision.topKLogits.clear();
    return;
  }
  const bool hasIds = readOptionalInt32Output(*result, "top_k_ids", decision.topKIds);
  const bool hasLogits = readOptionalFloat32Output(*result, "top_k_logits", decision.topKLogits);
  if (hasIds != hasLogits) {
    throw ASRError::processingFailed(
        "Joint decision top-K outputs must be present as a pair (top_k_ids + top_k_logits)");
  }
  if (hasIds && decision.topKIds.size() != decision.topKLogits.size()) {
    throw ASRError::processingFailed(
        "Joint decision top-K length mismatch: " + std::to_string(decision.topKIds.size()) +
        " vs " + std::to_string(decision.topKLogits.size()));
  }
  decision.hasTopK = hasIds;
}

}  // namespace corvane
