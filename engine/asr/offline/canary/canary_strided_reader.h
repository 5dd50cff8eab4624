#pragma once

#include <cstdint>

#include "platform/ml/float16.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {

// Reads an array's element at a memory offset as a 32-bit float: float16 widened, float32 as it
// is, other types through the array's number access. The way is chosen once per array.
class CanaryStridedReader {
 public:
  explicit CanaryStridedReader(const platform::ml::MLMultiArray& array)
      : array_(array), type_(array.dataType()) {}

  float operator()(std::int64_t offset) const {
    switch (type_) {
      case platform::ml::MLMultiArrayDataType::float16:
        return platform::ml::float16BitsToFloat(array_.data<std::uint16_t>()[offset]);
      case platform::ml::MLMultiArrayDataType::float32:
        return array_.data<float>()[offset];
      default:
        return static_cast<float>(array_.valueAtOffset(offset));
    }
  }

 private:
  const platform::ml::MLMultiArray& array_;
  platform::ml::MLMultiArrayDataType type_;
};

}  // namespace corvane
