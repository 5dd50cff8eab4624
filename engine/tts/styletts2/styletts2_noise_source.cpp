#include "engine/tts/styletts2/styletts2_noise_source.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/tts/frontend/split_mix64.h"

namespace corvane {

StyleTTS2NoiseSource::StyleTTS2NoiseSource(std::uint64_t seed)
    : state_(seed == 0 ? 0xDEADBEEFCAFEBABEULL : seed) {}

double StyleTTS2NoiseSource::nextUniform() { return splitMix64Uniform(state_); }

float StyleTTS2NoiseSource::nextGaussian() {
  constexpr double smallestNormal = std::numeric_limits<double>::min();
  double u1 = nextUniform();
  double u2 = nextUniform();
  if (u1 == 0.0) u1 = smallestNormal;
  if (u2 == 0.0) u2 = smallestNormal;
  return static_cast<float>(std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2));
}

std::vector<float> StyleTTS2NoiseSource::gaussians(std::size_t count) {
  std::vector<float> samples(count);
  for (float& sample : samples) sample = nextGaussian();
  return samples;
}

std::vector<double> StyleTTS2DiffusionSchedule::karrasSigmas(int steps, double sigmaMin,
                                                             double sigmaMax, double rho) {
  if (steps < 2) throw std::invalid_argument("The schedule needs at least two steps.");
  const double maxRoot = std::pow(sigmaMax, 1.0 / rho);
  const double minRoot = std::pow(sigmaMin, 1.0 / rho);
  std::vector<double> sigmas;
  sigmas.reserve(static_cast<std::size_t>(steps) + 1);
  for (int i = 0; i < steps; ++i) {
    const double fraction = static_cast<double>(i) / static_cast<double>(steps - 1);
    sigmas.push_back(std::pow(maxRoot + fraction * (minRoot - maxRoot), rho));
  }
  sigmas.push_back(0.0);
  return sigmas;
}

}  // namespace corvane
