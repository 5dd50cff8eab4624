#include "platform/ml/ml_tensor.h"

#include <cstring>
#include <string>

#include "platform/ml/element_copy.h"
#include "platform/ml/ml_model_error.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/shape_text.h"
#include "platform/text/number_text.h"

namespace platform::ml {

namespace {

template <typename T>
std::shared_ptr<const MLMultiArray> storageOf(std::vector<std::int64_t> shape,
                                              MLMultiArrayDataType type,
                                              std::span<const T> scalars) {
  const std::string shapeDescription = shapeText(shape);
  auto array = MLMultiArray::create(std::move(shape), type);
  if (array->count() != static_cast<std::int64_t>(scalars.size())) {
    throw MLModelError(MLModelErrorKind::generic, platform::text::integerText(scalars.size()) +
                                                      " scalars do not fill a tensor of shape " +
                                                      shapeDescription);
  }
  if (!scalars.empty()) std::memcpy(array->dataPointer(), scalars.data(), scalars.size_bytes());
  return array;
}

template <typename T>
std::vector<T> scalarsOf(const MLMultiArray& storage, MLMultiArrayDataType type) {
  if (storage.dataType() != type) {
    throw MLModelError(MLModelErrorKind::generic, "The tensor holds " +
                                                      dataTypeDescription(storage.dataType()) +
                                                      " scalars, not " + dataTypeDescription(type));
  }
  const T* data = storage.data<T>();
  return std::vector<T>(data, data + storage.count());
}

}  // namespace

MLTensor::MLTensor(const MLMultiArray& array) {
  auto copy = MLMultiArray::create(array.shape(), array.dataType());
  const ElementKind kind = elementKindOf(array.dataType());
  copyElements(array.dataPointer(), kind, array.strides(), copy->dataPointer(), kind,
               copy->strides(), array.shape());
  storage_ = std::move(copy);
}

MLTensor::MLTensor(std::vector<std::int64_t> shape, std::span<const float> scalars)
    : storage_(storageOf(std::move(shape), MLMultiArrayDataType::float32, scalars)) {}

MLTensor::MLTensor(std::vector<std::int64_t> shape, std::span<const std::int32_t> scalars)
    : storage_(storageOf(std::move(shape), MLMultiArrayDataType::int32, scalars)) {}

const std::vector<std::int64_t>& MLTensor::shape() const { return storage_->shape(); }

MLMultiArrayDataType MLTensor::scalarType() const { return storage_->dataType(); }

std::int64_t MLTensor::scalarCount() const { return storage_->count(); }

std::vector<float> MLTensor::floatScalars() const {
  return scalarsOf<float>(*storage_, MLMultiArrayDataType::float32);
}

std::vector<std::int32_t> MLTensor::int32Scalars() const {
  return scalarsOf<std::int32_t>(*storage_, MLMultiArrayDataType::int32);
}

}  // namespace platform::ml
