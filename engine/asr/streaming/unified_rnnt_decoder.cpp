#include "engine/asr/streaming/unified_rnnt_decoder.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "engine/asr/streaming/unified_models.h"
#include "engine/foundation/asr_error.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {

using platform::ml::MLFeatureProvider;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

UnifiedRnntDecoder::UnifiedRnntDecoder(
    std::shared_ptr<const platform::ml::MLModel> decoderModel,
    std::shared_ptr<const platform::ml::MLModel> jointDecisionModel, UnifiedConfig config)
    : decoderModel_(std::move(decoderModel)),
      jointDecisionModel_(std::move(jointDecisionModel)),
      config_(config),
      hState_(makeZeroState()),
      cState_(makeZeroState()),
      lastToken_(config.blankIdx) {}

void UnifiedRnntDecoder::reset() {
  hState_ = makeZeroState();
  cState_ = makeZeroState();
  lastToken_ = config_.blankIdx;
}

std::shared_ptr<MLMultiArray> UnifiedRnntDecoder::makeZeroState() const {
  return MLMultiArray::create({config_.decoderLayers, 1, config_.decoderHidden},
                              MLMultiArrayDataType::float32, 0);
}

std::shared_ptr<MLMultiArray> UnifiedRnntDecoder::extractEncoderStep(
    const MLMultiArray& encoderOutput, int t) {
  const auto& shape = encoderOutput.shape();
  if (shape.size() != 3 || t < 0 || t >= shape[2]) {
    throw ASRError::processingFailed("Unified encoder output has no frame " + std::to_string(t));
  }
  const std::int64_t width = shape[1];
  const std::int64_t widthStride = encoderOutput.strides()[1];
  const std::int64_t frameStride = encoderOutput.strides()[2];
  auto step = MLMultiArray::create({1, width, 1}, MLMultiArrayDataType::float32);
  float* out = step->data<float>();
  const std::int64_t stepStride = step->strides()[1];
  if (encoderOutput.dataType() == MLMultiArrayDataType::float32) {
    const float* in = encoderOutput.data<float>();
    for (std::int64_t i = 0; i < width; ++i)
      out[i * stepStride] = in[t * frameStride + i * widthStride];
  } else {
    for (std::int64_t i = 0; i < width; ++i) {
      out[i * stepStride] =
          static_cast<float>(encoderOutput.valueAtOffset(t * frameStride + i * widthStride));
    }
  }
  return step;
}

UnifiedRnntDecoder::DecoderStep UnifiedRnntDecoder::runDecoder(
    int token, const std::shared_ptr<MLMultiArray>& h,
    const std::shared_ptr<MLMultiArray>& c) const {
  const UnifiedDecoderFeatureProvider input(
      h, c, MLMultiArray::create({1, 1}, MLMultiArrayDataType::int32, token),
      MLMultiArray::create({1}, MLMultiArrayDataType::int32, 1));
  const std::shared_ptr<MLFeatureProvider> result = decoderModel_->prediction(input);
  DecoderStep step{unifiedOutputArray(*result, "decoder"), unifiedOutputArray(*result, "h_out"),
                   unifiedOutputArray(*result, "c_out")};
  if (!step.output || !step.h || !step.c) {
    throw ASRError::processingFailed("Unified decoder failed");
  }
  return step;
}

std::vector<UnifiedRnntDecoder::Emission> UnifiedRnntDecoder::decode(
    const MLMultiArray& encoderOutput, int from, int to, std::int64_t frameOffset) {
  const auto& shape = encoderOutput.shape();
  if (shape.size() != 3 || from < 0 || to < from || to > shape[2]) {
    throw ASRError::processingFailed("Unified decode range outside the encoder output");
  }
  // The input state (token and the LSTM state fed with it) is what is stored at the end, so the
  // next call recomputes the same prediction first.
  int inputToken = lastToken_;
  std::shared_ptr<MLMultiArray> inputH = hState_;
  std::shared_ptr<MLMultiArray> inputC = cState_;
  DecoderStep step = runDecoder(inputToken, inputH, inputC);

  std::vector<Emission> emissions;
  for (int t = from; t < to; ++t) {
    const std::shared_ptr<MLMultiArray> column = extractEncoderStep(encoderOutput, t);
    for (int symbol = 0; symbol < config_.maxSymbolsPerFrame; ++symbol) {
      const UnifiedJointDecisionFeatureProvider jointInput(column, step.output);
      const std::shared_ptr<MLFeatureProvider> joint = jointDecisionModel_->prediction(jointInput);
      const std::shared_ptr<MLMultiArray> tokenArray = unifiedOutputArray(*joint, "token_id");
      if (!tokenArray) {
        throw ASRError::processingFailed("Unified joint decision missing token_id");
      }
      const int token = static_cast<int>(std::lround(tokenArray->value(0)));
      if (token == config_.blankIdx) break;
      const std::shared_ptr<MLMultiArray> probArray = unifiedOutputArray(*joint, "token_prob");
      const float prob = probArray ? static_cast<float>(probArray->value(0)) : 0.0f;
      emissions.push_back({token, t + frameOffset, prob});
      inputToken = token;
      inputH = step.h;
      inputC = step.c;
      step = runDecoder(token, step.h, step.c);
    }
  }
  lastToken_ = inputToken;
  hState_ = std::move(inputH);
  cState_ = std::move(inputC);
  return emissions;
}

}  // namespace corvane
