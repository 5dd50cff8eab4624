// platform/dsp's half-precision conversions, for harnesses built with clang 14, which has no
// _Float16 on x86-64 and so cannot compile platform/dsp itself. Widening a half to a float is
// exact, so this bit-level form gives the very values the platform's gives; narrowing goes
// through the model layer's bit-level conversion, which rounds to nearest, ties to even, as the
// platform's does (link platform/ml/float16.cpp beside this file).
#include <bit>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "platform/dsp/vector_ops.h"
#include "platform/ml/float16.h"

namespace platform::dsp {

float halfToFloat(std::uint16_t half) {
  const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
  std::uint32_t exponent = (half >> 10) & 0x1Fu;
  std::uint32_t mantissa = half & 0x3FFu;
  if (exponent == 0x1F) return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
  if (exponent == 0) {
    if (mantissa == 0) return std::bit_cast<float>(sign);
    // A subnormal half is a normal float: shift its mantissa up to the implicit one.
    exponent = 1;
    while ((mantissa & 0x400u) == 0) {
      mantissa <<= 1;
      --exponent;
    }
    mantissa &= 0x3FFu;
  }
  return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

void halfToFloat(std::span<const std::uint16_t> half, std::span<float> out) {
  if (half.size() != out.size()) throw std::invalid_argument("halfToFloat: lengths differ");
  for (std::size_t i = 0; i < half.size(); ++i) out[i] = halfToFloat(half[i]);
}

std::uint16_t floatToHalf(float value) { return ml::floatToFloat16Bits(value); }

void floatToHalf(std::span<const float> x, std::span<std::uint16_t> out) {
  if (x.size() != out.size()) throw std::invalid_argument("floatToHalf: lengths differ");
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = floatToHalf(x[i]);
}

}  // namespace platform::dsp
