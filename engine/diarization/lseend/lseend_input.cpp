#include "engine/diarization/lseend/lseend_input.h"

#include <algorithm>

#include "engine/diarization/lseend/lseend_error.h"
#include "engine/foundation/ane_memory_utils.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr std::string_view kLseendFeaturesName = "features";
constexpr std::string_view kLseendMaskName = "valid_mask";

}  // namespace

void throwLseendSizeMismatch(std::size_t given, std::int64_t expected) {
  throw LSEENDError::invalidInputSize(
      "Input size mismatch: new=" + platform::text::integerText(static_cast<std::int64_t>(given)) +
      " expected=" + platform::text::integerText(expected));
}

LSEENDInput::LSEENDInput(const LSEENDMetadata& metadata, std::optional<LSEENDState> state)
    : state_(state ? std::move(*state) : LSEENDState::zeroed(metadata)),
      melFeatures_(MLMultiArray::create({1, metadata.melFrames(), metadata.nMels},
                                        MLMultiArrayDataType::float32)),
      decoderMask_(MLMultiArray::create({metadata.chunkSize}, MLMultiArrayDataType::float32)),
      outputProbs_(ANEMemoryUtils::createAlignedArray(
          std::vector<std::int64_t>{1, metadata.chunkSize, metadata.maxSpeakers},
          MLMultiArrayDataType::float32, false)) {
  bindOutputs();
}

std::set<std::string> LSEENDInput::featureNames() const {
  return {std::string(kLseendFeaturesName),
          "enc_kv",
          "enc_scale",
          "enc_conv_cache",
          "cnn_window",
          "dec_kv",
          "dec_scale",
          std::string(kLseendMaskName)};
}

std::optional<MLFeatureValue> LSEENDInput::featureValue(std::string_view name) const {
  const Array* array = nullptr;
  if (name == kLseendFeaturesName)
    array = &melFeatures_;
  else if (name == "enc_kv")
    array = &state_.encRetKv;
  else if (name == "enc_scale")
    array = &state_.encRetScale;
  else if (name == "enc_conv_cache")
    array = &state_.encConvCache;
  else if (name == "cnn_window")
    array = &state_.cnnWindow;
  else if (name == "dec_kv")
    array = &state_.decRetKv;
  else if (name == "dec_scale")
    array = &state_.decRetScale;
  else if (name == kLseendMaskName)
    array = &decoderMask_;
  if (array == nullptr) return std::nullopt;
  return MLFeatureValue(*array);
}

void LSEENDInput::setState(LSEENDState state) {
  state_ = std::move(state);
  bindOutputs();
}

void LSEENDInput::bindOutputs() {
  predictionOptions_.outputBackings = {
      {"probs", outputProbs_},
      {"enc_kv_new", state_.encRetKv},
      {"enc_scale_new", state_.encRetScale},
      {"enc_conv_cache_new", state_.encConvCache},
      {"cnn_window_new", state_.cnnWindow},
      {"dec_kv_new", state_.decRetKv},
      {"dec_scale_new", state_.decRetScale},
  };
}

void LSEENDInput::loadInputs(std::span<const float> melFeatures, std::span<const float> decoderMask,
                             std::optional<std::int64_t> warmupFrames) {
  if (static_cast<std::int64_t>(decoderMask.size()) != decoderMask_->count()) {
    throwLseendSizeMismatch(decoderMask.size(), decoderMask_->count());
  }
  std::copy(decoderMask.begin(), decoderMask.end(), decoderMask_->data<float>());
  if (static_cast<std::int64_t>(melFeatures.size()) != melFeatures_->count()) {
    throwLseendSizeMismatch(melFeatures.size(), melFeatures_->count());
  }
  std::copy(melFeatures.begin(), melFeatures.end(), melFeatures_->data<float>());
  warmupFrames_ =
      warmupFrames ? *warmupFrames : std::count(decoderMask.begin(), decoderMask.end(), 0.0f);
}

}  // namespace corvane
