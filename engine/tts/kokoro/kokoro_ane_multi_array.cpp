#include "engine/tts/kokoro/kokoro_ane_multi_array.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/dsp/vector_ops.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane::KokoroAneMultiArray {

namespace {

constexpr std::size_t kSpareBytes = 16384;
constexpr std::size_t kAlignment = 64;

std::int64_t elementCountOf(Shape shape) {
  std::int64_t count = 1;
  for (const std::int64_t dim : shape) count *= dim;
  return count;
}

void requireFilled(Shape shape, std::size_t values) {
  if (elementCountOf(shape) != static_cast<std::int64_t>(values)) {
    throw std::invalid_argument("The values do not fill the array's shape.");
  }
}

// Walking the dimensions from the last, every dimension larger than 1 must have the expected
// stride; the aligned family steps over sizes 0 and 1 without growing the expected stride.
bool contiguous(const MLMultiArray& array, bool alignedRule) {
  const auto& shape = array.shape();
  const auto& strides = array.strides();
  if (alignedRule && shape.size() != strides.size()) return false;
  std::int64_t expected = 1;
  for (std::size_t i = shape.size(); i > 0; --i) {
    const std::int64_t size = shape[i - 1];
    if (size > 1 && (i - 1 >= strides.size() || strides[i - 1] != expected)) return false;
    expected *= alignedRule ? std::max<std::int64_t>(size, 1) : size;
  }
  return true;
}

std::shared_ptr<MLMultiArray> plainArray(Shape shape, MLMultiArrayDataType type) {
  return MLMultiArray::create(std::vector<std::int64_t>(shape.begin(), shape.end()), type);
}

void writeHalves(std::span<const float> values, MLMultiArray& array) {
  platform::dsp::floatToHalf(values,
                             std::span<std::uint16_t>(array.data<std::uint16_t>(), values.size()));
}

// A converted copy: one block or one pass when both sides are dense, element by element else.
std::shared_ptr<MLMultiArray> converted(const MLMultiArray& source,
                                        std::shared_ptr<MLMultiArray> destination,
                                        bool alignedRule) {
  const auto count = static_cast<std::size_t>(source.count());
  const auto target = destination->dataType();
  if (!contiguous(source, alignedRule) || !contiguous(*destination, alignedRule)) {
    copyElementwise(source, *destination, source.count());
  } else if (source.dataType() == target) {
    std::memcpy(destination->dataPointer(), source.dataPointer(),
                count * (target == MLMultiArrayDataType::float16 ? 2 : 4));
  } else if (source.dataType() == MLMultiArrayDataType::float32 &&
             target == MLMultiArrayDataType::float16) {
    writeHalves(std::span<const float>(source.data<float>(), count), *destination);
  } else if (source.dataType() == MLMultiArrayDataType::float16 &&
             target == MLMultiArrayDataType::float32) {
    platform::dsp::halfToFloat(std::span<const std::uint16_t>(source.data<std::uint16_t>(), count),
                               std::span<float>(destination->data<float>(), count));
  } else {
    copyElementwise(source, *destination, source.count());
  }
  return destination;
}

std::vector<float> floatsOf(const MLMultiArray& array, bool alignedRule) {
  const auto count = static_cast<std::size_t>(array.count());
  if (count == 0) return {};
  if (contiguous(array, alignedRule) && array.dataType() == MLMultiArrayDataType::float32) {
    const float* data = array.data<float>();
    return {data, data + count};
  }
  std::vector<float> values(count, 0.0F);
  if (contiguous(array, alignedRule) && array.dataType() == MLMultiArrayDataType::float16) {
    platform::dsp::halfToFloat(std::span<const std::uint16_t>(array.data<std::uint16_t>(), count),
                               values);
    return values;
  }
  for (std::size_t i = 0; i < count; ++i)
    values[i] = static_cast<float>(array.value(static_cast<std::int64_t>(i)));
  return values;
}

}  // namespace

std::shared_ptr<MLMultiArray> makeAligned(Shape shape, MLMultiArrayDataType type) {
  std::size_t elementSize = 0;
  switch (type) {
    case MLMultiArrayDataType::float16:
      elementSize = 2;
      break;
    case MLMultiArrayDataType::float32:
    case MLMultiArrayDataType::int32:
      elementSize = 4;
      break;
    case MLMultiArrayDataType::float64:
      elementSize = 8;
      break;
    default:
      return plainArray(shape, type);
  }
  const std::int64_t count = elementCountOf(shape);
  if (count < 0) throw std::invalid_argument("A dimension is negative.");
  std::size_t bytes = static_cast<std::size_t>(count) * elementSize + kSpareBytes;
  bytes = (bytes + kAlignment - 1) / kAlignment * kAlignment;
  void* memory = std::aligned_alloc(kAlignment, bytes);
  if (memory == nullptr) throw std::bad_alloc();
  std::memset(memory, 0, bytes);
  std::vector<std::int64_t> strides(shape.size(), 1);
  for (std::size_t i = shape.size(); i > 1; --i) strides[i - 2] = strides[i - 1] * shape[i - 1];
  try {
    return MLMultiArray::create(memory, std::vector<std::int64_t>(shape.begin(), shape.end()), type,
                                std::move(strides), [](void* data) { std::free(data); });
  } catch (...) {
    std::free(memory);
    throw;
  }
}

std::shared_ptr<MLMultiArray> makeInt32(Shape shape, std::span<const std::int32_t> values) {
  requireFilled(shape, values.size());
  auto array = makeAligned(shape, MLMultiArrayDataType::int32);
  std::memcpy(array->dataPointer(), values.data(), values.size_bytes());
  return array;
}

std::shared_ptr<MLMultiArray> makeFloat16(Shape shape, std::span<const float> values) {
  requireFilled(shape, values.size());
  auto array = makeAligned(shape, MLMultiArrayDataType::float16);
  writeHalves(values, *array);
  return array;
}

std::shared_ptr<MLMultiArray> makeFloat32(Shape shape, std::span<const float> values) {
  requireFilled(shape, values.size());
  auto array = makeAligned(shape, MLMultiArrayDataType::float32);
  std::memcpy(array->dataPointer(), values.data(), values.size_bytes());
  return array;
}

bool isContiguous(const MLMultiArray& array) { return contiguous(array, true); }

void copyElementwise(const MLMultiArray& source, MLMultiArray& destination, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) destination.setValue(i, source.value(i));
}

std::shared_ptr<MLMultiArray> convertToFloat16(Shape shape, const MLMultiArray& source) {
  requireFilled(shape, static_cast<std::size_t>(source.count()));
  return converted(source, makeAligned(shape, MLMultiArrayDataType::float16), true);
}

std::shared_ptr<MLMultiArray> convertToFloat32(Shape shape, const MLMultiArray& source) {
  requireFilled(shape, static_cast<std::size_t>(source.count()));
  return converted(source, makeAligned(shape, MLMultiArrayDataType::float32), true);
}

std::vector<float> floats(const MLMultiArray& array) { return floatsOf(array, true); }

std::shared_ptr<MLMultiArray> makeInt32Plain(Shape shape, std::span<const std::int32_t> values) {
  requireFilled(shape, values.size());
  auto array = plainArray(shape, MLMultiArrayDataType::int32);
  std::memcpy(array->dataPointer(), values.data(), values.size_bytes());
  return array;
}

std::shared_ptr<MLMultiArray> makeFloat16Plain(Shape shape, std::span<const float> values) {
  requireFilled(shape, values.size());
  auto array = plainArray(shape, MLMultiArrayDataType::float16);
  writeHalves(values, *array);
  return array;
}

std::shared_ptr<MLMultiArray> makeFloat32Plain(Shape shape, std::span<const float> values) {
  requireFilled(shape, values.size());
  auto array = plainArray(shape, MLMultiArrayDataType::float32);
  std::memcpy(array->dataPointer(), values.data(), values.size_bytes());
  return array;
}

bool isContiguousPlain(const MLMultiArray& array) { return contiguous(array, false); }

void copyElementwisePlain(const MLMultiArray& source, MLMultiArray& destination,
                          std::int64_t count) {
  copyElementwise(source, destination, count);
}

std::shared_ptr<MLMultiArray> convertToFloat32Plain(Shape shape, const MLMultiArray& source) {
  requireFilled(shape, static_cast<std::size_t>(source.count()));
  if (!isContiguousPlain(source)) return makeFloat32Plain(shape, floatsPlain(source));
  return converted(source, plainArray(shape, MLMultiArrayDataType::float32), false);
}

std::shared_ptr<MLMultiArray> convertToFloat16Plain(Shape shape, const MLMultiArray& source) {
  requireFilled(shape, static_cast<std::size_t>(source.count()));
  if (!isContiguousPlain(source)) return makeFloat16Plain(shape, floatsPlain(source));
  return converted(source, plainArray(shape, MLMultiArrayDataType::float16), false);
}

std::vector<float> floatsPlain(const MLMultiArray& array) { return floatsOf(array, false); }

}  // namespace corvane::KokoroAneMultiArray
