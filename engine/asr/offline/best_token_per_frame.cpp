#include "engine/asr/offline/best_token_per_frame.h"

#include <string>

#include "engine/foundation/asr_error.h"
#include "platform/ml/float16.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace {

template <typename Read>
std::vector<int> largestPerRow(std::int64_t frames, std::int64_t width, std::int64_t rowStride,
                               std::int64_t columnStride, Read read) {
  std::vector<int> ids(static_cast<std::size_t>(frames), 0);
  for (std::int64_t row = 0; row < frames; ++row) {
    float best = read(row * rowStride);
    int bestIndex = 0;
    for (std::int64_t column = 1; column < width; ++column) {
      const float value = read(row * rowStride + column * columnStride);
      if (value > best) {
        best = value;
        bestIndex = static_cast<int>(column);
      }
    }
    ids[static_cast<std::size_t>(row)] = bestIndex;
  }
  return ids;
}

}  // namespace

std::vector<int> bestTokenPerFrame(const platform::ml::MLMultiArray& logits, std::int64_t frames,
                                   std::string_view recognizer) {
  using platform::ml::MLMultiArrayDataType;
  const auto& shape = logits.shape();
  if (shape.size() != 3 || shape[2] < 1) {
    throw ASRError::processingFailed(std::string(recognizer) + " logits must be [1, frames, V]");
  }
  if (frames < 0 || frames > shape[1]) {
    throw ASRError::processingFailed(std::string(recognizer) + " logits hold fewer frames than " +
                                     "the tokens to read");
  }
  const std::int64_t rowStride = logits.strides()[1];
  const std::int64_t columnStride = logits.strides()[2];
  switch (logits.dataType()) {
    case MLMultiArrayDataType::float32: {
      const float* data = logits.data<float>();
      return largestPerRow(frames, shape[2], rowStride, columnStride,
                           [data](std::int64_t offset) { return data[offset]; });
    }
    case MLMultiArrayDataType::float16: {
      const std::uint16_t* data = logits.data<std::uint16_t>();
      return largestPerRow(frames, shape[2], rowStride, columnStride, [data](std::int64_t offset) {
        return platform::ml::float16BitsToFloat(data[offset]);
      });
    }
    default:
      throw ASRError::processingFailed(std::string(recognizer) +
                                       " logits must be float32 or float16");
  }
}

}  // namespace corvane
