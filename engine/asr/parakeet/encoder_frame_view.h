#pragma once

#include <cstdint>
#include <memory>

#include "platform/ml/ml_multi_array.h"

namespace corvane {

// Single frames of an encoder output laid out as [1, H, T] or [1, T, H] with any strides,
// validated once and then copied straight from the array's memory. Errors are
// ASRError::processingFailed.
class EncoderFrameView {
 public:
  // `validLength` is the encoder's "encoder_length"; `expectedHiddenSize` the values per frame.
  EncoderFrameView(std::shared_ptr<platform::ml::MLMultiArray> array, int validLength,
                   int expectedHiddenSize);

  // Writes frame `index` (hiddenSize values) to `destination`, `destinationStride` elements
  // apart.
  void copyFrame(int index, float* destination, std::int64_t destinationStride) const;

  int hiddenSize() const { return hiddenSize_; }
  // Usable frames: min(frames in the array, valid length).
  int count() const { return count_; }
  int timeAxis() const { return timeAxis_; }
  int hiddenAxis() const { return hiddenAxis_; }
  std::int64_t timeStride() const { return timeStride_; }
  std::int64_t hiddenStride() const { return hiddenStride_; }

 private:
  int hiddenSize_ = 0;
  int count_ = 0;
  std::shared_ptr<platform::ml::MLMultiArray> array_;
  int timeAxis_ = 2;
  int hiddenAxis_ = 1;
  std::int64_t timeStride_ = 0;
  std::int64_t hiddenStride_ = 0;
  const float* basePointer_ = nullptr;
};

}  // namespace corvane
