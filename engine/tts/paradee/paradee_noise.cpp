#include "engine/tts/paradee/paradee_noise.h"

#include <cmath>

#include "engine/tts/frontend/split_mix64.h"

namespace corvane::ParadeeNoise {

namespace {

constexpr std::uint64_t kSplitMixIncrement = 0x9E3779B97F4A7C15ULL;
// One step below the float nearest to 2π: the factor every seed's audio was made with.
constexpr float kParadeeAngleFactor = 6.283185F;

}  // namespace

std::uint64_t effectiveSeed(std::uint64_t seed) { return seed == 0 ? kSplitMixIncrement : seed; }

void fill(std::uint64_t seed, std::span<float> destination) {
  std::uint64_t state = effectiveSeed(seed);
  const std::size_t count = destination.size();
  for (std::size_t index = 0; index < count; index += 2) {
    const float u1 = splitMix64UniformFloat(state);
    const float u2 = splitMix64UniformFloat(state);
    const float radius = std::sqrt(-2.0F * std::log(u1));
    const float angle = u2 * kParadeeAngleFactor;
    destination[index] = radius * std::cos(angle);
    if (index + 1 < count) destination[index + 1] = radius * std::sin(angle);
  }
}

}  // namespace corvane::ParadeeNoise
