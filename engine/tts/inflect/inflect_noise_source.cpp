#include "engine/tts/inflect/inflect_noise_source.h"

#include <cmath>

#include "engine/tts/frontend/split_mix64.h"

namespace corvane {

namespace {

constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ULL;
// The float nearest 6.283185, one step below the float nearest 2π: the published angle factor.
constexpr float kAngleFactor = 6.283185F;

}  // namespace

InflectNoiseSource::InflectNoiseSource(std::uint64_t seed)
    : state_(seed == 0 ? kGoldenGamma : seed) {}

std::uint64_t InflectNoiseSource::nextRaw() { return splitMix64Next(state_); }

float InflectNoiseSource::nextUniform() { return splitMix64UniformFloat(state_); }

float InflectNoiseSource::nextGaussian() {
  if (cached_) {
    const float value = *cached_;
    cached_.reset();
    return value;
  }
  const float u1 = nextUniform();
  const float u2 = nextUniform();
  const float r = std::sqrt(-2.0F * std::log(u1));
  const float theta = u2 * kAngleFactor;
  cached_ = r * std::sin(theta);
  return r * std::cos(theta);
}

}  // namespace corvane
