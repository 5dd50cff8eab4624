#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform::ml {
class MLMultiArray;
}

namespace corvane::StyleTTS2MultiArray {

// A packed array of the shape holding the values in order. Values that do not fill the shape
// are StyleTTS2Error invalidTensorShape at `stage`, before any array is made.
std::shared_ptr<platform::ml::MLMultiArray> float32(std::span<const float> values,
                                                    std::span<const std::int64_t> shape,
                                                    const std::string& stage);
std::shared_ptr<platform::ml::MLMultiArray> int32(std::span<const std::int32_t> values,
                                                  std::span<const std::int64_t> shape,
                                                  const std::string& stage);

std::vector<float> floats(const platform::ml::MLMultiArray& array);
std::vector<std::int64_t> shape(const platform::ml::MLMultiArray& array);

}  // namespace corvane::StyleTTS2MultiArray
