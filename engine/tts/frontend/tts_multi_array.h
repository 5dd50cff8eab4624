#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::ml {
class MLMultiArray;
}

// Flat row-major values to and from model arrays, shared by the synthesis engines; each engine
// checks the counts first and reports a mismatch with its own error.
namespace corvane::TtsMultiArray {

// The number of values a shape holds: the product of its dimensions, 1 for no dimension.
std::int64_t elementCount(std::span<const std::int64_t> shape);

// A packed array of the shape holding the values in order. Throws std::invalid_argument when
// the counts differ, and the platform's error when the array cannot be made.
std::shared_ptr<platform::ml::MLMultiArray> float32(std::span<const float> values,
                                                    std::span<const std::int64_t> shape);
std::shared_ptr<platform::ml::MLMultiArray> int32(std::span<const std::int32_t> values,
                                                  std::span<const std::int64_t> shape);

// Every element as a float, in row-major order of the array's shape.
std::vector<float> floats(const platform::ml::MLMultiArray& array);

}  // namespace corvane::TtsMultiArray
