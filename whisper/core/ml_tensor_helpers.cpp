#include "whisper/core/ml_tensor_helpers.h"

#include <cstring>
#include <exception>
#include <string>

#include "platform/ml/ml_model_error.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/ml_tensor.h"

namespace ferrowind {

namespace {

using platform::ml::MLModelError;
using platform::ml::MLModelErrorKind;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLTensor;

MLModelError unsupportedScalarType(const MLTensor& tensor) {
  return MLModelError(
      MLModelErrorKind::generic,
      "Unsupported scalar type: " + platform::ml::dataTypeDescription(tensor.scalarType()));
}

// The read's result, or its error, in a future that is ready.
template <typename Read>
auto readNow(Read read) -> std::future<decltype(read())> {
  std::promise<decltype(read())> promise;
  try {
    promise.set_value(read());
  } catch (...) {
    promise.set_exception(std::current_exception());
  }
  return promise.get_future();
}

template <typename T>
std::shared_ptr<MLMultiArray> arrayOf(const MLTensor& tensor, MLMultiArrayDataType type,
                                      const std::vector<T>& scalars) {
  auto array = MLMultiArray::create(tensor.shape(), type);
  if (!scalars.empty())
    std::memcpy(array->dataPointer(), scalars.data(), scalars.size() * sizeof(T));
  return array;
}

}  // namespace

std::future<std::vector<std::int64_t>> toIntArray(const MLTensor& tensor) {
  return readNow([&] {
    if (tensor.scalarType() != MLMultiArrayDataType::int32) throw unsupportedScalarType(tensor);
    const std::vector<std::int32_t> scalars = tensor.int32Scalars();
    return std::vector<std::int64_t>(scalars.begin(), scalars.end());
  });
}

std::future<std::vector<float>> toFloatArray(const MLTensor& tensor) {
  return readNow([&] {
    switch (tensor.scalarType()) {
      case MLMultiArrayDataType::float32:
        return tensor.floatScalars();
      case MLMultiArrayDataType::int32: {
        const std::vector<std::int32_t> scalars = tensor.int32Scalars();
        std::vector<float> converted(scalars.size());
        for (std::size_t i = 0; i < scalars.size(); ++i) {
          converted[i] = static_cast<float>(scalars[i]);
        }
        return converted;
      }
      default:
        throw unsupportedScalarType(tensor);
    }
  });
}

std::future<std::shared_ptr<MLMultiArray>> toMLMultiArray(const MLTensor& tensor) {
  return readNow([&] {
    switch (tensor.scalarType()) {
      case MLMultiArrayDataType::float32:
        return arrayOf(tensor, MLMultiArrayDataType::float32, tensor.floatScalars());
      case MLMultiArrayDataType::int32:
        return arrayOf(tensor, MLMultiArrayDataType::int32, tensor.int32Scalars());
      default:
        throw unsupportedScalarType(tensor);
    }
  });
}

std::vector<std::int64_t> asInt32Array(const MLTensor& tensor) { return toIntArray(tensor).get(); }

std::vector<float> asFloatArray(const MLTensor& tensor) { return toFloatArray(tensor).get(); }

std::shared_ptr<MLMultiArray> asMLMultiArray(const MLTensor& tensor) {
  return toMLMultiArray(tensor).get();
}

}  // namespace ferrowind
