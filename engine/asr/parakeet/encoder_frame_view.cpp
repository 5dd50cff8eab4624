#include "engine/asr/parakeet/encoder_frame_view.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "engine/asr/parakeet/strided_copy.h"
#include "engine/foundation/asr_error.h"
#include "platform/ml/shape_text.h"

namespace corvane {

namespace {

using platform::ml::MLMultiArrayDataType;

}  // namespace

EncoderFrameView::EncoderFrameView(std::shared_ptr<platform::ml::MLMultiArray> array,
                                   int validLength, int expectedHiddenSize)
    : hiddenSize_(expectedHiddenSize), array_(std::move(array)) {
  const auto& shape = array_->shape();
  if (shape.size() != 3) {
    throw ASRError::processingFailed("Invalid encoder output shape: " +
                                     platform::ml::shapeText(shape));
  }
  if (shape[0] != 1) {
    throw ASRError::processingFailed("Unsupported batch dimension: " + std::to_string(shape[0]));
  }
  if (shape[1] == expectedHiddenSize) {
    hiddenAxis_ = 1;
    timeAxis_ = 2;
  } else if (shape[2] == expectedHiddenSize) {
    hiddenAxis_ = 2;
    timeAxis_ = 1;
  } else {
    throw ASRError::processingFailed(
        "Encoder hidden size mismatch: " + platform::ml::shapeText(shape) + ", expected " +
        std::to_string(expectedHiddenSize));
  }
  hiddenStride_ = array_->strides()[hiddenAxis_];
  timeStride_ = array_->strides()[timeAxis_];
  count_ = static_cast<int>(std::clamp<std::int64_t>(
      std::min<std::int64_t>(shape[timeAxis_], validLength), 0, std::numeric_limits<int>::max()));
  if (count_ < 1) throw ASRError::processingFailed("Encoder output has no frames");
  if (array_->dataType() != MLMultiArrayDataType::float32) {
    throw ASRError::processingFailed("Unsupported encoder output type: " +
                                     platform::ml::dataTypeDescription(array_->dataType()));
  }
  basePointer_ = array_->data<const float>();
}

void EncoderFrameView::copyFrame(int index, float* destination,
                                 std::int64_t destinationStride) const {
  if (index < 0 || index >= count_) {
    throw ASRError::processingFailed("Encoder frame index out of range: " + std::to_string(index));
  }
  if (hiddenStride_ == 0) throw ASRError::processingFailed("Invalid hidden stride: 0");
  if (!std::in_range<std::int32_t>(hiddenSize_)) {
    throw ASRError::processingFailed(std::string("Hidden size") + " exceeds supported range");
  }
  if (!std::in_range<std::int32_t>(hiddenStride_)) {
    throw ASRError::processingFailed(std::string("Hidden stride") + " exceeds supported range");
  }
  if (!std::in_range<std::int32_t>(destinationStride)) {
    throw ASRError::processingFailed(std::string("Destination stride") +
                                     " exceeds supported range");
  }
  // An array's data pointer is its first element whatever the signs of its strides, so frame t
  // lies t time strides away from it, also when that stride is negative.
  const float* source = basePointer_ + index * timeStride_;
  stridedCopy(source, hiddenStride_, destination, destinationStride, hiddenSize_);
}

}  // namespace corvane
