#pragma once

#include <cstdint>

namespace corvane {

// The published SplitMix64 generator. One stream per synthesis feeds sampling, the flow noise
// and the vocoder's phases and noise in a fixed order, so a seed repeats a synthesis exactly.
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

}  // namespace corvane
