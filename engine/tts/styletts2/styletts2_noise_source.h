#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane {

// Standard normal samples from a SplitMix64 stream (Box-Muller, cosine branch): the same seed
// gives the same diffusion noise, so a synthesis repeats.
class StyleTTS2NoiseSource {
 public:
  // Seed 0 stands for the built-in seed.
  explicit StyleTTS2NoiseSource(std::uint64_t seed);

  float nextGaussian();
  std::vector<float> gaussians(std::size_t count);

  std::uint64_t state() const { return state_; }

 private:
  double nextUniform();

  std::uint64_t state_;
};

namespace StyleTTS2DiffusionSchedule {
// The Karras noise levels, steps + 1 values ending in 0. Throws std::invalid_argument for fewer
// than two steps.
std::vector<double> karrasSigmas(int steps, double sigmaMin, double sigmaMax, double rho);
}  // namespace StyleTTS2DiffusionSchedule

}  // namespace corvane
