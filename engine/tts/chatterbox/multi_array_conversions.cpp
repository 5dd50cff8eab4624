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

}  // namespace

std::vector<float> readFloats(const platform::ml::MLMultiArray& array) {
  using platform::ml::MLMultiArrayDataType;
  const std::vector<std::int64_t>& shape = array.shape();
  const std::vector<std::int64_t>& strides = array.strides();
  std::int64_t total = 1;
  for (std::int64_t dimension : shape) total *= dimension;
  const std::int64_t rowLength = shape.empty() ? 1 : shape.back();
  if (strides.empty() || strides.back() != 1) {
    throw ChatterboxError::processingFailed("innermost stride " + multiArrayListText(strides) +
                                            " unsupported");
  }
  const MLMultiArrayDataType type = array.dataType();
  if (type != MLMultiArrayDataType::float16 && type != MLMultiArrayDataType::float32) {
    throw ChatterboxError::processingFailed("unexpected MLMultiArray dataType " +
                                            platform::text::integerText(static_cast<int>(type)));
  }
  std::vector<float> result(static_cast<std::size_t>(total));
  if (total == 0) return result;
  const std::int64_t rowCount = total / std::max<std::int64_t>(rowLength, 1);
  const std::size_t outer = shape.empty() ? 0 : shape.size() - 1;
  const auto row = static_cast<std::size_t>(rowLength);
  for (std::int64_t r = 0; r < rowCount; ++r) {
    std::int64_t offset = 0;
    std::int64_t remaining = r;
    for (std::size_t dim = outer; dim-- > 0;) {
      offset += (remaining % shape[dim]) * strides[dim];
      remaining /= shape[dim];
    }
    float* destination = result.data() + r * rowLength;
    if (type == MLMultiArrayDataType::float16) {
      const auto* halves = static_cast<const std::uint16_t*>(array.dataPointer()) + offset;
      platform::dsp::halfToFloat(std::span<const std::uint16_t>(halves, row),
                                 std::span<float>(destination, row));
    } else {
      const auto* floats = static_cast<const float*>(array.dataPointer()) + offset;
      std::memcpy(destination, floats, row * sizeof(float));
    }
  }
  return result;
}

void writeFloat16(platform::ml::MLMultiArray& array, const float* source, std::size_t count,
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
  if (count == 0) return;
  platform::dsp::floatToHalf(
      std::span<const float>(source, count),
      std::span<std::uint16_t>(static_cast<std::uint16_t*>(array.dataPointer()), count));
}

}  // namespace corvane
