#include "engine/tts/kokoro/v3/kokoro_ane_v3_error.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_pipeline.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {

std::shared_ptr<platform::ml::MLMultiArray> KokoroAneV3Pipeline::resizeLastAxis(
    const platform::ml::MLMultiArray& array, std::int64_t length) {
  using platform::ml::MLMultiArray;
  using platform::ml::MLMultiArrayDataType;
  const auto& shape = array.shape();
  const std::size_t rank = shape.size();
  if ((rank != 2 && rank != 3) || shape[0] != 1 ||
      array.dataType() != MLMultiArrayDataType::float16 || length <= 0) {
    throw KokoroAneV3Error::invalidInput("Invalid resize shape");
  }
  std::vector<std::int64_t> resizedShape = shape;
  resizedShape.back() = length;
  auto resized = MLMultiArray::create(resizedShape, MLMultiArrayDataType::float16);
  auto* target = resized->data<std::uint16_t>();
  std::fill(target, target + resized->count(), std::uint16_t{0});

  const std::int64_t rows = rank == 3 ? shape[1] : 1;
  const std::int64_t rowStride = rank == 3 ? array.strides()[1] : 0;
  const std::int64_t elementStride = array.strides().back();
  const std::int64_t kept = std::min(length, shape.back());
  const auto* source = array.data<std::uint16_t>();
  for (std::int64_t row = 0; row < rows; ++row) {
    for (std::int64_t column = 0; column < kept; ++column) {
      target[row * length + column] = source[row * rowStride + column * elementStride];
    }
  }
  return resized;
}

}  // namespace corvane
