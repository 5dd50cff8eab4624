#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::ml {
class MLMultiArray;
}

namespace corvane::Supertonic3MultiArray {

// A packed array of the shape holding the values in order. Throws Supertonic3Error
// invalidTensorShape when the value count is not the shape's element count, or the platform's
// error when the array cannot be made.
std::shared_ptr<platform::ml::MLMultiArray> makeFloat32(std::span<const float> values,
                                                        std::span<const std::int64_t> shape);
std::shared_ptr<platform::ml::MLMultiArray> makeInt32(std::span<const std::int32_t> values,
                                                      std::span<const std::int64_t> shape);

// Every element as a float, in row-major order of the array's shape.
std::vector<float> toFloatArray(const platform::ml::MLMultiArray& array);

}  // namespace corvane::Supertonic3MultiArray
