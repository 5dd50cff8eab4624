#include "engine/tts/supertonic3/supertonic3_multi_array.h"

#include <algorithm>
#include <string>

#include "engine/tts/supertonic3/supertonic3_error.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane::Supertonic3MultiArray {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

template <typename Element>
std::shared_ptr<MLMultiArray> makePacked(std::span<const Element> values,
                                         std::span<const std::int64_t> shape,
                                         MLMultiArrayDataType type, const char* stage) {
  std::int64_t count = 1;
  for (const std::int64_t dim : shape) count *= dim;
  if (count != static_cast<std::int64_t>(values.size())) {
    throw Supertonic3Error::invalidTensorShape(
        stage, supertonic3Decimal(count) + " (shape " + supertonic3ShapeText(shape) + ")",
        supertonic3Decimal(static_cast<std::int64_t>(values.size())));
  }
  auto array = MLMultiArray::create(std::vector<std::int64_t>(shape.begin(), shape.end()), type);
  std::copy(values.begin(), values.end(), array->data<Element>());
  return array;
}

}  // namespace

std::shared_ptr<MLMultiArray> makeFloat32(std::span<const float> values,
                                          std::span<const std::int64_t> shape) {
  return makePacked(values, shape, MLMultiArrayDataType::float32, "makeFloat32");
}

std::shared_ptr<MLMultiArray> makeInt32(std::span<const std::int32_t> values,
                                        std::span<const std::int64_t> shape) {
  return makePacked(values, shape, MLMultiArrayDataType::int32, "makeInt32");
}

std::vector<float> toFloatArray(const MLMultiArray& array) {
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

}  // namespace corvane::Supertonic3MultiArray
