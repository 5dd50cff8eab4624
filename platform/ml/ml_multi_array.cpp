#include "platform/ml/ml_multi_array.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/ml/element_conversion.h"
#include "platform/ml/float16.h"
#include "platform/ml/ml_model_error.h"
#include "platform/ml/shape_text.h"

namespace platform::ml {
namespace {

constexpr std::size_t kAlignment = 64;

// Element count of a valid shape (1 for rank 0); throws for a negative dimension or overflow.
std::int64_t checkedCount(std::span<const std::int64_t> shape, MLMultiArrayDataType dataType) {
  const auto limit =
      std::numeric_limits<std::int64_t>::max() / static_cast<std::int64_t>(elementSize(dataType));
  std::int64_t count = 1;
  for (const std::int64_t dimension : shape) {
    if (dimension < 0) {
      throw MLModelError(MLModelErrorKind::generic,
                         "MLMultiArray shape has a negative dimension: " + shapeText(shape));
    }
    if (dimension != 0 && count > limit / dimension) {
      throw MLModelError(MLModelErrorKind::generic,
                         "MLMultiArray is too large: " + shapeText(shape));
    }
    count *= dimension;
  }
  return count;
}

}  // namespace

std::vector<std::int64_t> packedStrides(std::span<const std::int64_t> shape) {
  std::vector<std::int64_t> strides(shape.size(), 1);
  for (std::size_t i = shape.size(); i > 1; --i) {
    strides[i - 2] = strides[i - 1] * std::max<std::int64_t>(shape[i - 1], 1);
  }
  return strides;
}

std::shared_ptr<MLMultiArray> MLMultiArray::create(std::vector<std::int64_t> shape,
                                                   MLMultiArrayDataType dataType) {
  const std::int64_t count = checkedCount(shape, dataType);
  std::size_t bytes = static_cast<std::size_t>(count) * elementSize(dataType);
  bytes = std::max(kAlignment, (bytes + kAlignment - 1) / kAlignment * kAlignment);
  void* memory = std::aligned_alloc(kAlignment, bytes);
  if (memory == nullptr) {
    throw MLModelError(MLModelErrorKind::generic,
                       "Could not allocate an MLMultiArray of shape " + shapeText(shape));
  }
  std::memset(memory, 0, bytes);
  auto strides = packedStrides(shape);
  return std::shared_ptr<MLMultiArray>(
      new MLMultiArray(memory, std::move(shape), std::move(strides), dataType, std::free));
}

std::shared_ptr<MLMultiArray> MLMultiArray::create(std::vector<std::int64_t> shape,
                                                   MLMultiArrayDataType dataType,
                                                   double initialValue) {
  auto array = create(std::move(shape), dataType);
  if (initialValue != 0.0) {
    for (std::int64_t i = 0; i < array->count(); ++i) array->setValueAtOffset(i, initialValue);
  }
  return array;
}

std::shared_ptr<MLMultiArray> MLMultiArray::create(void* data, std::vector<std::int64_t> shape,
                                                   MLMultiArrayDataType dataType,
                                                   std::vector<std::int64_t> strides,
                                                   Deallocator deallocator) {
  checkedCount(shape, dataType);
  if (strides.size() != shape.size()) {
    throw MLModelError(MLModelErrorKind::generic, "MLMultiArray strides " + shapeText(strides) +
                                                      " do not match shape " + shapeText(shape));
  }
  return std::shared_ptr<MLMultiArray>(new MLMultiArray(data, std::move(shape), std::move(strides),
                                                        dataType, std::move(deallocator)));
}

MLMultiArray::MLMultiArray(void* data, std::vector<std::int64_t> shape,
                           std::vector<std::int64_t> strides, MLMultiArrayDataType dataType,
                           Deallocator deallocator)
    : data_(data),
      shape_(std::move(shape)),
      strides_(std::move(strides)),
      dataType_(dataType),
      count_(1),
      storageByteCount_(0),
      packed_(true),
      deallocator_(std::move(deallocator)) {
  // Shape and strides never change, so the layout facts every prediction asks for are fixed.
  std::int64_t span = 1;
  std::int64_t packedStride = 1;
  for (std::size_t i = shape_.size(); i > 0; --i) {
    const std::int64_t dimension = shape_[i - 1];
    const std::int64_t stride = strides_[i - 1];
    count_ *= dimension;
    span += (dimension - 1) * (stride < 0 ? -stride : stride);
    if (dimension > 1 && stride != packedStride) packed_ = false;
    packedStride *= dimension;
  }
  if (count_ > 0) storageByteCount_ = static_cast<std::size_t>(span) * elementSize(dataType_);
}

MLMultiArray::~MLMultiArray() {
  if (deallocator_) deallocator_(data_);
}

std::int64_t MLMultiArray::memoryOffset(std::span<const std::int64_t> index) const {
  std::int64_t offset = 0;
  for (std::size_t i = 0; i < index.size() && i < strides_.size(); ++i) {
    offset += index[i] * strides_[i];
  }
  return offset;
}

std::int64_t MLMultiArray::memoryOffset(std::int64_t linearIndex) const {
  std::int64_t offset = 0;
  for (std::size_t i = shape_.size(); i > 0; --i) {
    const std::int64_t dimension = shape_[i - 1];
    if (dimension == 0) return 0;
    offset += (linearIndex % dimension) * strides_[i - 1];
    linearIndex /= dimension;
  }
  return offset;
}

double MLMultiArray::valueAtOffset(std::int64_t offset) const {
  switch (dataType_) {
    case MLMultiArrayDataType::float16:
      return float16BitsToFloat(data<std::uint16_t>()[offset]);
    case MLMultiArrayDataType::float32:
      return data<float>()[offset];
    case MLMultiArrayDataType::float64:
      return data<double>()[offset];
    case MLMultiArrayDataType::int32:
      return data<std::int32_t>()[offset];
    case MLMultiArrayDataType::int8:
      return data<std::int8_t>()[offset];
  }
  return 0;
}

void MLMultiArray::setValueAtOffset(std::int64_t offset, double value) {
  switch (dataType_) {
    case MLMultiArrayDataType::float16:
      data<std::uint16_t>()[offset] = floatToFloat16Bits(static_cast<float>(value));
      break;
    case MLMultiArrayDataType::float32:
      data<float>()[offset] = static_cast<float>(value);
      break;
    case MLMultiArrayDataType::float64:
      data<double>()[offset] = value;
      break;
    case MLMultiArrayDataType::int32:
      data<std::int32_t>()[offset] = convertElement<std::int32_t>(value);
      break;
    case MLMultiArrayDataType::int8:
      data<std::int8_t>()[offset] = convertElement<std::int8_t>(value);
      break;
  }
}

double MLMultiArray::value(std::int64_t linearIndex) const {
  return valueAtOffset(memoryOffset(linearIndex));
}

void MLMultiArray::setValue(std::int64_t linearIndex, double value) {
  setValueAtOffset(memoryOffset(linearIndex), value);
}

double MLMultiArray::value(std::span<const std::int64_t> index) const {
  return valueAtOffset(memoryOffset(index));
}

void MLMultiArray::setValue(std::span<const std::int64_t> index, double value) {
  setValueAtOffset(memoryOffset(index), value);
}

}  // namespace platform::ml
