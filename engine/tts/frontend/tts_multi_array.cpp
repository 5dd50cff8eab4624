#include "engine/tts/frontend/tts_multi_array.h"

#include <algorithm>
#include <stdexcept>

#include "platform/ml/ml_multi_array.h"

namespace corvane::TtsMultiArray {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

template <typename Element>
std::shared_ptr<MLMultiArray> packedArray(std::span<const Element> values,
                                          std::span<const std::int64_t> shape,
                                          MLMultiArrayDataType type) {
  if (elementCount(shape) != static_cast<std::int64_t>(values.size())) {
    throw std::invalid_argument("The values do not fill the shape.");
  }
  auto array = MLMultiArray::create(std::vector<std::int64_t>(shape.begin(), shape.end()), type);
  std::copy(values.begin(), values.end(), array->data<Element>());
  return array;
}

}  // namespace

std::int64_t elementCount(std::span<const std::int64_t> shape) {
  std::int64_t count = 1;
  for (const std::int64_t dim : shape) count *= dim;
  return count;
}

std::shared_ptr<MLMultiArray> float32(std::span<const float> values,
                                      std::span<const std::int64_t> shape) {
  return packedArray(values, shape, MLMultiArrayDataType::float32);
}

std::shared_ptr<MLMultiArray> int32(std::span<const std::int32_t> values,
                                    std::span<const std::int64_t> shape) {
  return packedArray(values, shape, MLMultiArrayDataType::int32);
}

std::vector<float> floats(const MLMultiArray& array) {
  const auto count = static_cast<std::size_t>(array.count());
  if (array.dataType() == MLMultiArrayDataType::float32 && array.isPacked()) {
    const float* data = array.data<float>();
    return {data, data + count};
  }
  std::vector<float> values(count);
  for (std::size_t index = 0; index < count; ++index) {
    values[index] = static_cast<float>(array.value(static_cast<std::int64_t>(index)));
  }
  return values;
}

}  // namespace corvane::TtsMultiArray
