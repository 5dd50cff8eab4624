#include "engine/tts/pockettts/seeded_rng.h"

namespace corvane {

namespace {

constexpr std::uint64_t rotateLeft(std::uint64_t value, int bits) {
  return (value << bits) | (value >> (64 - bits));
}

}  // namespace

SeededRNG::SeededRNG(std::uint64_t seed) {
  for (std::uint64_t k = 1; k <= 4; ++k) {
    std::uint64_t z = seed + k * 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    state_[k - 1] = z ^ (z >> 31);
  }
}

std::uint64_t SeededRNG::next() {
  auto& [s0, s1, s2, s3] = state_;
  const std::uint64_t result = rotateLeft(s1 * 5, 7) * 9;
  const std::uint64_t t = s1 << 17;
  s2 ^= s0;
  s3 ^= s1;
  s1 ^= s2;
  s0 ^= s3;
  s2 ^= t;
  s3 = rotateLeft(s3, 45);
  return result;
}

}  // namespace corvane
