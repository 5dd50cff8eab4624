#include "engine/asr/parakeet/tdt_model_inference.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/asr/parakeet/strided_copy.h"
#include "engine/asr/parakeet/tdt_decoder_state.h"
#include "engine/foundation/ane_memory_utils.h"
#include "engine/foundation/asr_error.h"
#include "platform/ml/shape_text.h"

namespace corvane {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr std::int64_t kProjectionSize = TdtDecoderState::kHiddenSize;

std::string dimensionsJoinedByX(const std::vector<std::int64_t>& shape) {
  std::string text;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) text += 'x';
    text += std::to_string(shape[i]);
  }
  return text;
}

const MLMultiArray* optionalArray(const platform::ml::MLFeatureProvider& provider,
                                  std::string_view name, std::shared_ptr<MLMultiArray>& holder) {
  auto value = provider.featureValue(name);
  if (!value) return nullptr;
  holder = std::move(*value).multiArrayValue();
  return holder.get();
}

std::string rawTypeText(MLMultiArrayDataType type) {
  return std::to_string(static_cast<int>(type));
}

}  // namespace

std::shared_ptr<MLMultiArray> prepareDecoderStep(const MLMultiArray& projection,
                                                 std::shared_ptr<MLMultiArray> destination) {
  const auto& shape = projection.shape();
  if (shape.size() != 3) {
    throw ASRError::processingFailed("Invalid decoder projection rank: " +
                                     platform::ml::shapeText(shape));
  }
  if (shape[0] != 1) {
    throw ASRError::processingFailed("Unsupported decoder batch dimension: " +
                                     std::to_string(shape[0]));
  }
  if (projection.dataType() != MLMultiArrayDataType::float32) {
    throw ASRError::processingFailed("Unsupported decoder projection type: " +
                                     platform::ml::dataTypeDescription(projection.dataType()));
  }
  int hiddenAxis = 0;
  if (shape[2] == kProjectionSize) {
    hiddenAxis = 2;
  } else if (shape[1] == kProjectionSize) {
    hiddenAxis = 1;
  } else {
    throw ASRError::processingFailed("Decoder projection hidden size mismatch: " +
                                     platform::ml::shapeText(shape));
  }
  const int timeAxis = hiddenAxis == 2 ? 1 : 2;
  if (shape[timeAxis] != 1) {
    throw ASRError::processingFailed("Decoder projection time axis must be 1: " +
                                     platform::ml::shapeText(shape));
  }

  if (destination) {
    constexpr std::int64_t kStepShape[] = {1, kProjectionSize, 1};
    if (destination->dataType() != MLMultiArrayDataType::float32 ||
        !std::ranges::equal(destination->shape(), kStepShape)) {
      throw ASRError::processingFailed("Prepared decoder step shape mismatch: " +
                                       dimensionsJoinedByX(destination->shape()));
    }
  } else {
    const std::int64_t stepShape[] = {1, kProjectionSize, 1};
    destination =
        ANEMemoryUtils::createAlignedArray(stepShape, MLMultiArrayDataType::float32, true);
  }

  const std::int64_t sourceStride = projection.strides()[hiddenAxis];
  const std::int64_t destinationStride = destination->strides()[1];
  if (!std::in_range<std::int32_t>(destinationStride)) {
    throw ASRError::processingFailed(std::string("Decoder destination stride") +
                                     " exceeds supported range");
  }
  if (!std::in_range<std::int32_t>(sourceStride)) {
    throw ASRError::processingFailed(std::string("Decoder projection stride") +
                                     " exceeds supported range");
  }
  stridedCopy(projection.data<const float>(), sourceStride, destination->data<float>(),
              destinationStride, kProjectionSize);
  return destination;
}

bool readOptionalInt32Output(const platform::ml::MLFeatureProvider& provider, std::string_view name,
                             std::vector<int>& values) {
  values.clear();
  std::shared_ptr<MLMultiArray> holder;
  const MLMultiArray* array = optionalArray(provider, name, holder);
  if (array == nullptr) return false;
  if (array->dataType() != MLMultiArrayDataType::int32) {
    throw ASRError::processingFailed("Expected Int32 for " + std::string(name) + ", got " +
                                     rawTypeText(array->dataType()));
  }
  for (std::int64_t i = 0; i < array->count(); ++i) {
    values.push_back(static_cast<int>(array->value(i)));
  }
  return true;
}

bool readOptionalFloat32Output(const platform::ml::MLFeatureProvider& provider,
                               std::string_view name, std::vector<float>& values) {
  values.clear();
  std::shared_ptr<MLMultiArray> holder;
  const MLMultiArray* array = optionalArray(provider, name, holder);
  if (array == nullptr) return false;
  const MLMultiArrayDataType type = array->dataType();
  if (type != MLMultiArrayDataType::float32 && type != MLMultiArrayDataType::float16 &&
      type != MLMultiArrayDataType::float64) {
    throw ASRError::processingFailed("Expected Float32 for " + std::string(name) + ", got " +
                                     rawTypeText(type));
  }
  for (std::int64_t i = 0; i < array->count(); ++i) {
    values.push_back(static_cast<float>(array->value(i)));
  }
  return true;
}

int durationForBin(int binIndex, std::span<const int> durationBins) {
  if (binIndex < 0 || static_cast<std::size_t>(binIndex) >= durationBins.size()) {
    throw ASRError::processingFailed("Duration bin index out of range: " +
                                     std::to_string(binIndex));
  }
  return durationBins[static_cast<std::size_t>(binIndex)];
}

std::shared_ptr<MLMultiArray> requireMultiArrayOutput(
    const platform::ml::MLFeatureProvider& provider, std::string_view name,
    std::string_view errorText) {
  auto value = provider.featureValue(name);
  if (!value || !value->multiArrayValue()) {
    throw ASRError::processingFailed(std::string(errorText));
  }
  return std::move(*value).multiArrayValue();
}

}  // namespace corvane
