#include "engine/asr/streaming/rnnt_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "engine/asr/streaming/rnnt_decoder_error.h"
#include "engine/foundation/asr_error.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureProvider;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

std::shared_ptr<MLMultiArray> rnntOutputArray(const MLFeatureProvider& output,
                                              const std::string& name) {
  auto value = output.featureValue(name);
  if (!value || !value->multiArrayValue()) throw RnntDecoderError::missingOutput(name);
  return value->multiArrayValue();
}

int rnntTokenOf(const MLFeatureProvider& output) {
  const auto tokens = rnntOutputArray(output, "token_id");
  if (tokens->count() < 1) throw RnntDecoderError::missingOutput("token_id");
  return static_cast<std::int32_t>(std::lround(tokens->value(0)));
}

std::shared_ptr<MLMultiArray> int32Scalar(std::vector<std::int64_t> shape, int value) {
  return MLMultiArray::create(std::move(shape), MLMultiArrayDataType::int32, value);
}

}  // namespace

RnntDecoder::RnntDecoder(std::shared_ptr<const platform::ml::MLModel> decoderModel,
                         std::shared_ptr<const platform::ml::MLModel> jointModel,
                         std::shared_ptr<const platform::ml::MLModel> fusedModel)
    : decoderModel_(std::move(decoderModel)),
      jointModel_(std::move(jointModel)),
      fusedModel_(std::move(fusedModel)) {
  reset();
}

std::shared_ptr<MLMultiArray> RnntDecoder::makeZeroState(int layerCount, int size) {
  return MLMultiArray::create({layerCount, 1, size}, MLMultiArrayDataType::float32, 0.0);
}

void RnntDecoder::reset() {
  hState_ = makeZeroState(layers, hiddenSize);
  cState_ = makeZeroState(layers, hiddenSize);
  lastToken_ = blankId;
}

RnntDecoder::DecodeResult RnntDecoder::decode(const MLMultiArray& encoderOutput, int startFrame,
                                              std::optional<int> validFrames) {
  const auto& shape = encoderOutput.shape();
  if (shape.size() != 3 || shape[0] < 1) {
    throw ASRError::processingFailed("Encoder output is not shaped [1, hidden, frames]");
  }
  const int h = static_cast<int>(shape[1]);
  const int frames = static_cast<int>(shape[2]);
  const int limit = validFrames ? std::min(frames, *validFrames) : frames;

  // Work on a copy and commit it only once the window is decoded; model outputs are new arrays,
  // never written in place, so holding the pointers is enough.
  auto hidden = hState_;
  auto cell = cState_;
  int token = lastToken_;
  DecodeResult result;
  for (int t = std::max(startFrame, 0); t < limit; ++t) {
    const auto encoderStep = extractEncoderStep(encoderOutput, t, h);
    for (int symbol = 0; symbol < maxSymbolsPerStep; ++symbol) {
      Step step = stepFrom(encoderStep, token, hidden, cell);
      if (step.token == eouId) {
        result.eouDetected = true;
        hState_ = std::move(hidden);
        cState_ = std::move(cell);
        lastToken_ = token;
        return result;
      }
      if (step.token == blankId) break;
      result.tokenIds.push_back(step.token);
      result.tokenFrames.push_back(t);
      token = step.token;
      hidden = std::move(step.hState);
      cell = std::move(step.cState);
    }
  }
  hState_ = std::move(hidden);
  cState_ = std::move(cell);
  lastToken_ = token;
  return result;
}

RnntDecoder::Step RnntDecoder::fusedStep(const std::shared_ptr<MLMultiArray>& encoderStep) const {
  if (!fusedModel_) throw std::logic_error("RnntDecoder::fusedStep without a fused model");
  return fusedPrediction(encoderStep, lastToken_, hState_, cState_);
}

RnntDecoder::Step RnntDecoder::referenceStep(
    const std::shared_ptr<MLMultiArray>& encoderStep) const {
  return referencePrediction(encoderStep, lastToken_, hState_, cState_);
}

RnntDecoder::Step RnntDecoder::stepFrom(const std::shared_ptr<MLMultiArray>& encoderStep, int token,
                                        const std::shared_ptr<MLMultiArray>& hidden,
                                        const std::shared_ptr<MLMultiArray>& cell) const {
  return fusedModel_ ? fusedPrediction(encoderStep, token, hidden, cell)
                     : referencePrediction(encoderStep, token, hidden, cell);
}

RnntDecoder::Step RnntDecoder::fusedPrediction(const std::shared_ptr<MLMultiArray>& encoderStep,
                                               int token,
                                               const std::shared_ptr<MLMultiArray>& hidden,
                                               const std::shared_ptr<MLMultiArray>& cell) const {
  const MLDictionaryFeatureProvider input(
      std::map<std::string, std::shared_ptr<MLMultiArray>>{{"targets", int32Scalar({1, 1}, token)},
                                                           {"h_in", hidden},
                                                           {"c_in", cell},
                                                           {"encoder_step", encoderStep}});
  const auto output = fusedModel_->prediction(input);
  const int next = rnntTokenOf(*output);
  return {next, rnntOutputArray(*output, "h_out"), rnntOutputArray(*output, "c_out")};
}

RnntDecoder::Step RnntDecoder::referencePrediction(
    const std::shared_ptr<MLMultiArray>& encoderStep, int token,
    const std::shared_ptr<MLMultiArray>& hidden, const std::shared_ptr<MLMultiArray>& cell) const {
  const auto input = makeDecoderInput(token, hidden, cell);
  const auto decoded = decoderModel_->prediction(*input);
  auto decoderStep = rnntOutputArray(*decoded, "decoder");
  if (decoderStep->shape().size() == 3 && decoderStep->shape()[2] >= 2) {
    decoderStep = lastDecoderStep(*decoderStep);
  }
  const MLDictionaryFeatureProvider jointInput(std::map<std::string, std::shared_ptr<MLMultiArray>>{
      {"encoder_step", encoderStep}, {"decoder_step", decoderStep}});
  const auto joint = jointModel_->prediction(jointInput);
  const int next = rnntTokenOf(*joint);
  return {next, rnntOutputArray(*decoded, "h_out"), rnntOutputArray(*decoded, "c_out")};
}

std::shared_ptr<MLFeatureProvider> RnntDecoder::makeDecoderInput(
    int token, const std::shared_ptr<MLMultiArray>& hidden,
    const std::shared_ptr<MLMultiArray>& cell) const {
  return std::make_shared<MLDictionaryFeatureProvider>(
      std::map<std::string, std::shared_ptr<MLMultiArray>>{{"targets", int32Scalar({1, 1}, token)},
                                                           {"target_length", int32Scalar({1}, 1)},
                                                           {"h_in", hidden},
                                                           {"c_in", cell}});
}

std::shared_ptr<MLMultiArray> RnntDecoder::extractEncoderStep(const MLMultiArray& encoderOutput,
                                                              int t, int h) {
  auto step = MLMultiArray::create({1, h, 1}, MLMultiArrayDataType::float32);
  const auto& strides = encoderOutput.strides();
  float* out = step->data<float>();
  const std::int64_t base = static_cast<std::int64_t>(t) * strides[2];
  if (encoderOutput.dataType() == MLMultiArrayDataType::float32) {
    const float* in = encoderOutput.data<float>();
    for (int i = 0; i < h; ++i) out[i] = in[base + i * strides[1]];
  } else {
    for (int i = 0; i < h; ++i) {
      out[i] = static_cast<float>(encoderOutput.valueAtOffset(base + i * strides[1]));
    }
  }
  return step;
}

std::shared_ptr<MLMultiArray> RnntDecoder::lastDecoderStep(const MLMultiArray& decoderOutput) {
  const auto& shape = decoderOutput.shape();
  const std::int64_t h = shape[1];
  const std::int64_t last = shape[2] - 1;
  auto step = MLMultiArray::create({1, h, 1}, MLMultiArrayDataType::float32);
  float* out = step->data<float>();
  for (std::int64_t i = 0; i < h; ++i) {
    const std::int64_t index[] = {0, i, last};
    out[i] = static_cast<float>(decoderOutput.value(index));
  }
  return step;
}

}  // namespace corvane
