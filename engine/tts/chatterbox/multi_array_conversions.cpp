#include "engine/tts/chatterbox/multi_array_conversions.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "engine/tts/chatterbox/chatterbox_error.h"
#include "platform/dsp/vector_ops.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/ml_multi_array_data_type.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

std::string multiArrayListText(const std::vector<std::int64_t>& values) {
  std::string text = "[";
  for (std::size_t index = 0; index < values.size(); ++index) {
    if (index > 0) text += ", ";
    text += platform::text::integerText(values[index]);
  }
  return text + "]";
}

// Checks that `array` holds float16 or float32 rows whose innermost stride is 1, and returns its
// logical element count.
std::int64_t checkedFloatCount(const platform::ml::MLMultiArray& array) {
  using platform::ml::MLMultiArrayDataType;
  const std::vector<std::int64_t>& strides = array.strides();
  if (strides.empty() || strides.back() != 1) {
    throw ChatterboxError::processingFailed("innermost stride " + multiArrayListText(strides) +
                                            " unsupported");
  }
  const MLMultiArrayDataType type = array.dataType();
  if (type != MLMultiArrayDataType::float16 && type != MLMultiArrayDataType::float32) {
    throw ChatterboxError::processingFailed("unexpected MLMultiArray dataType " +
                                            platform::text::integerText(static_cast<int>(type)));
  }
  std::int64_t total = 1;
  for (std::int64_t dimension : array.shape()) total *= dimension;
  return total;
}

// Calls `visit(storageOffset, elementIndex, length)` for each run of the logical elements
// [first, first + count) that lies in one row, in order; the array was checked.
template <typename Visit>
void forEachRun(const platform::ml::MLMultiArray& array, std::int64_t first, std::int64_t count,
                Visit visit) {
  const std::vector<std::int64_t>& shape = array.shape();
  const std::vector<std::int64_t>& strides = array.strides();
  const std::int64_t rowLength = std::max<std::int64_t>(shape.empty() ? 1 : shape.back(), 1);
  const std::size_t outer = shape.empty() ? 0 : shape.size() - 1;
  for (std::int64_t element = first; element < first + count;) {
    const std::int64_t r = element / rowLength;
    const std::int64_t column = element % rowLength;
    std::int64_t offset = column;
    std::int64_t remaining = r;
    for (std::size_t dim = outer; dim-- > 0;) {
      offset += (remaining % shape[dim]) * strides[dim];
      remaining /= shape[dim];
    }
    const std::int64_t length = std::min(rowLength - column, first + count - element);
    visit(offset, element - first, length);
    element += length;
  }
}

}  // namespace

std::vector<float> readFloats(const platform::ml::MLMultiArray& array) {
  using platform::ml::MLMultiArrayDataType;
  const std::int64_t total = checkedFloatCount(array);
  std::vector<float> result(static_cast<std::size_t>(total));
  const bool halves = array.dataType() == MLMultiArrayDataType::float16;
  forEachRun(array, 0, total, [&](std::int64_t offset, std::int64_t index, std::int64_t length) {
    float* destination = result.data() + index;
    const auto size = static_cast<std::size_t>(length);
    if (halves) {
      const auto* source = static_cast<const std::uint16_t*>(array.dataPointer()) + offset;
      platform::dsp::halfToFloat(std::span<const std::uint16_t>(source, size),
                                 std::span<float>(destination, size));
    } else {
      const auto* source = static_cast<const float*>(array.dataPointer()) + offset;
      std::memcpy(destination, source, size * sizeof(float));
    }
  });
  return result;
}

namespace {

void checkHalfTarget(const platform::ml::MLMultiArray& array, std::size_t count,
                     std::string_view tensorName) {
  using platform::ml::MLMultiArrayDataType;
  if (array.dataType() != MLMultiArrayDataType::float16 ||
      static_cast<std::uint64_t>(array.count()) < count) {
    throw ChatterboxError::processingFailed(
        "tensor '" + std::string(tensorName) + "' holds " +
        platform::text::integerText(array.count()) + " " +
        platform::ml::dataTypeDescription(array.dataType()) + " values; cannot write " +
        platform::text::integerText(static_cast<std::int64_t>(count)) + " float16 values");
  }
}

}  // namespace

void writeFloat16(platform::ml::MLMultiArray& array, const platform::ml::MLMultiArray& source,
                  std::int64_t first, std::size_t count, std::string_view tensorName) {
  using platform::ml::MLMultiArrayDataType;
  checkHalfTarget(array, count, tensorName);
  const std::int64_t total = checkedFloatCount(source);
  const auto wanted = static_cast<std::int64_t>(count);
  if (first < 0 || first > total || wanted > total - first) {
    throw ChatterboxError::processingFailed(
        "tensor '" + std::string(tensorName) + "' needs values " +
        platform::text::integerText(first) + " to " + platform::text::integerText(first + wanted) +
        " of a source of " + platform::text::integerText(total));
  }
  auto* target = static_cast<std::uint16_t*>(array.dataPointer());
  const bool halves = source.dataType() == MLMultiArrayDataType::float16;
  forEachRun(source, first, wanted,
             [&](std::int64_t offset, std::int64_t index, std::int64_t length) {
               const auto size = static_cast<std::size_t>(length);
               if (halves) {
                 std::memcpy(target + index,
                             static_cast<const std::uint16_t*>(source.dataPointer()) + offset,
                             size * sizeof(std::uint16_t));
               } else {
                 platform::dsp::floatToHalf(
                     std::span<const float>(
                         static_cast<const float*>(source.dataPointer()) + offset, size),
                     std::span<std::uint16_t>(target + index, size));
               }
             });
}

void writeFloat16(platform::ml::MLMultiArray& array, const float* source, std::size_t count,
                  std::string_view tensorName) {
  checkHalfTarget(array, count, tensorName);
  if (count == 0) return;
  platform::dsp::floatToHalf(
      std::span<const float>(source, count),
      std::span<std::uint16_t>(static_cast<std::uint16_t*>(array.dataPointer()), count));
}

}  // namespace corvane
