#include "engine/tts/pockettts/seeded_rng.h"

#include "engine/tts/frontend/split_mix64.h"

namespace corvane {

namespace {

constexpr std::uint64_t rotateLeft(std::uint64_t value, int bits) {
  return (value << bits) | (value >> (64 - bits));
}

}  // namespace

SeededRNG::SeededRNG(std::uint64_t seed) {
  std::uint64_t seeding = seed;
  for (std::uint64_t& word : state_) word = splitMix64Next(seeding);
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
