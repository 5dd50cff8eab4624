#pragma once

#include <cstdint>

namespace corvane {

// The published SplitMix64 generator, which the synthesis engines draw their seeded noise from:
// a seed repeats a synthesis exactly.
inline std::uint64_t splitMix64Next(std::uint64_t& state) {
  state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Uniform in [0, 1) from the top 53 bits of the next value.
inline double splitMix64Uniform(std::uint64_t& state) {
  return static_cast<double>(splitMix64Next(state) >> 11) * 0x1.0p-53;
}

// The top 24 bits plus one, over 2^24: in (0, 1], exact in a float and never 0, so its
// logarithm is finite.
inline float splitMix64UniformFloat(std::uint64_t& state) {
  return static_cast<float>((splitMix64Next(state) >> 40) + 1) * 0x1.0p-24F;
}

}  // namespace corvane
