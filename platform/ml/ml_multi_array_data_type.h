#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform::ml {

// Element types of multi-arrays, with their raw type codes (kind in the high bits, width in
// bits in the low ones).
enum class MLMultiArrayDataType : int {
  float16 = 0x10000 | 16,
  float32 = 0x10000 | 32,
  float64 = 0x10000 | 64,
  int32 = 0x20000 | 32,
  int8 = 0x20000 | 8,
};

// Bytes per element: 2, 4, 8, 4 and 1.
std::size_t elementSize(MLMultiArrayDataType type);

// "float16", "float32", "float64", "int32", "int8"; any other raw value "unknown(n)".
std::string dataTypeDescription(MLMultiArrayDataType type);

// The type with this raw code, or none.
std::optional<MLMultiArrayDataType> dataTypeFromRawValue(int rawValue);

}  // namespace platform::ml
