#pragma once

#include <cstdint>
#include <span>

namespace platform::ml {

// IEEE 754 half precision, held as its 16 bits. Conversion from float rounds to nearest even,
// keeps infinities and NaN, and makes subnormals where the value is that small.
std::uint16_t floatToFloat16Bits(float value);
float float16BitsToFloat(std::uint16_t bits);

// Bulk forms over equally long spans.
void convertFloat32ToFloat16(std::span<const float> source, std::span<std::uint16_t> destination);
void convertFloat16ToFloat32(std::span<const std::uint16_t> source, std::span<float> destination);

}  // namespace platform::ml
