#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

// Bulk conversions between single and half precision (round to nearest even, infinities and
// NaN kept), with the processor's conversion instructions where it has them: the key-value
// caches pass millions of values through here on every synthesis.
void halvesFromFloats(const float* source, std::uint16_t* destination, std::size_t count);
void floatsFromHalves(const std::uint16_t* source, float* destination, std::size_t count);

}  // namespace corvane
