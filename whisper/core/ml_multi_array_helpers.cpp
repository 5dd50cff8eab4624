#include "whisper/core/ml_multi_array_helpers.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "platform/ml/float16.h"
#include "whisper/core/ml_multi_array_creation_error.h"

namespace ferrowind {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// Half floats are laid out as an image of one-channel rows: one row per run of the last
// dimension, each row padded to 64 bytes. A shape that gives no such image cannot be made.
std::shared_ptr<MLMultiArray> paddedFloat16Array(std::vector<std::int64_t> shape) {
  const auto failed = [] {
    return MLMultiArrayCreationError(MLMultiArrayCreationErrorKind::pixelBufferFailed);
  };
  if (shape.empty() || std::any_of(shape.begin(), shape.end(), [](auto d) { return d < 0; })) {
    throw failed();
  }
  constexpr std::int64_t kRowAlignmentElements = 32;  // 64 bytes of half floats
  const std::int64_t width = shape.back();
  if (width > std::numeric_limits<std::int64_t>::max() - kRowAlignmentElements) throw failed();
  const std::int64_t rowStride =
      (width + kRowAlignmentElements - 1) / kRowAlignmentElements * kRowAlignmentElements;
  std::vector<std::int64_t> strides(shape.size());
  std::int64_t stride = 1;
  for (std::size_t i = shape.size(); i-- > 0;) {
    strides[i] = stride;
    const std::int64_t step =
        i + 1 == shape.size() ? std::max<std::int64_t>(rowStride, 1) : shape[i];
    if (__builtin_mul_overflow(stride, step, &stride)) throw failed();
  }
  // Bytes of half floats, rounded up to whole 64-byte blocks.
  std::int64_t bytes = 0;
  if (__builtin_mul_overflow(std::max<std::int64_t>(stride, 1), std::int64_t{2}, &bytes) ||
      bytes > std::numeric_limits<std::int64_t>::max() - 63) {
    throw failed();
  }
  bytes = (bytes + 63) / 64 * 64;
  void* memory = std::aligned_alloc(64, static_cast<std::size_t>(bytes));
  if (memory == nullptr) throw failed();
  std::fill_n(static_cast<std::uint16_t*>(memory), bytes / 2, std::uint16_t{0});
  return MLMultiArray::create(memory, std::move(shape), MLMultiArrayDataType::float16,
                              std::move(strides), [](void* data) { std::free(data); });
}

// Every element of the array, by its memory offset.
template <typename Write>
void forEachElementOffset(const MLMultiArray& array, Write write) {
  for (std::int64_t i = 0; i < array.count(); ++i) write(array.memoryOffset(i));
}

}  // namespace

std::shared_ptr<MLMultiArray> initFilled(std::vector<std::int64_t> shape,
                                         MLMultiArrayDataType dataType,
                                         MLMultiArrayFillValue initialValue) {
  if (dataType == MLMultiArrayDataType::float16) {
    auto array = paddedFloat16Array(std::move(shape));
    if (const float* value = std::get_if<float>(&initialValue)) {
      const std::uint16_t bits = platform::ml::floatToFloat16Bits(*value);
      auto* data = array->data<std::uint16_t>();
      forEachElementOffset(*array, [&](std::int64_t offset) { data[offset] = bits; });
    }
    return array;
  }
  auto array = MLMultiArray::create(std::move(shape), dataType);
  const auto fill = [&](auto value) {
    using T = decltype(value);
    auto* data = array->data<T>();
    forEachElementOffset(*array, [&](std::int64_t offset) { data[offset] = value; });
  };
  if (dataType == MLMultiArrayDataType::float32 && std::holds_alternative<float>(initialValue)) {
    fill(std::get<float>(initialValue));
  } else if (dataType == MLMultiArrayDataType::float64 &&
             std::holds_alternative<double>(initialValue)) {
    fill(std::get<double>(initialValue));
  } else if (dataType == MLMultiArrayDataType::int32 &&
             std::holds_alternative<std::int32_t>(initialValue)) {
    fill(std::get<std::int32_t>(initialValue));
  } else if (dataType == MLMultiArrayDataType::int8 &&
             std::holds_alternative<std::int8_t>(initialValue)) {
    fill(std::get<std::int8_t>(initialValue));
  }
  return array;
}

std::shared_ptr<MLMultiArray> fromIntArray(std::span<const std::int64_t> values, std::size_t rank) {
  std::vector<std::int64_t> shape(std::max<std::size_t>(rank, 1), 1);
  shape.back() = static_cast<std::int64_t>(values.size());
  auto array = MLMultiArray::create(std::move(shape), MLMultiArrayDataType::int32);
  auto* data = array->data<std::int32_t>();
  for (std::size_t i = 0; i < values.size(); ++i) {
    data[array->memoryOffset(static_cast<std::int64_t>(i))] = static_cast<std::int32_t>(values[i]);
  }
  return array;
}

std::int64_t linearOffset(const MLMultiArray& array, std::span<const std::int64_t> index,
                          std::optional<std::span<const std::int64_t>> strides) {
  const std::span<const std::int64_t> used = strides ? *strides : array.strides();
  const std::size_t n = std::min(index.size(), used.size());
  std::int64_t offset = 0;
  for (std::size_t i = 0; i < n; ++i) offset += index[i] * used[i];
  return offset;
}

std::size_t fill(MLMultiArray& array, std::span<const std::vector<std::int64_t>> indexes,
                 MLMultiArrayFillValue value) {
  const auto inside = [&](const std::vector<std::int64_t>& index) {
    const std::size_t n = std::min(index.size(), array.shape().size());
    for (std::size_t i = 0; i < n; ++i) {
      if (index[i] < 0 || index[i] >= array.shape()[i]) return false;
    }
    return true;
  };
  const auto writeAll = [&](auto element) {
    using T = decltype(element);
    T* data = array.data<T>();
    std::size_t written = 0;
    for (const auto& index : indexes) {
      if (!inside(index)) continue;
      data[linearOffset(array, index)] = element;
      ++written;
    }
    return written;
  };
  switch (array.dataType()) {
    case MLMultiArrayDataType::float16:
      if (const float* v = std::get_if<float>(&value)) {
        return writeAll(platform::ml::floatToFloat16Bits(*v));
      }
      return 0;
    case MLMultiArrayDataType::float32:
      if (const float* v = std::get_if<float>(&value)) return writeAll(*v);
      return 0;
    case MLMultiArrayDataType::float64:
      if (const double* v = std::get_if<double>(&value)) return writeAll(*v);
      return 0;
    case MLMultiArrayDataType::int32:
      if (const std::int32_t* v = std::get_if<std::int32_t>(&value)) return writeAll(*v);
      return 0;
    case MLMultiArrayDataType::int8:
      if (const std::int8_t* v = std::get_if<std::int8_t>(&value)) return writeAll(*v);
      return 0;
  }
  return 0;
}

void fillLastDimension(MLMultiArray& array, std::int64_t from, std::int64_t to, float value) {
  if (array.dataType() != MLMultiArrayDataType::float32 || array.shape().empty()) return;
  const std::int64_t n = array.shape().back();
  const std::int64_t stride = array.strides().back();
  float* data = array.data<float>();
  for (std::int64_t i = std::max<std::int64_t>(from, 0); i < std::min(to, n); ++i) {
    data[i * stride] = value;
  }
}

}  // namespace ferrowind
