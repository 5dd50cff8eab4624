#pragma once

#include <cstdint>
#include <optional>

namespace corvane {

// Standard normal values from the published SplitMix64 generator through Box-Muller, in 32-bit
// float arithmetic and a fixed order, so that a seed reproduces a chunk's latent exactly. Seed 0
// stands for 0x9E3779B97F4A7C15. One source serves one chunk.
class InflectNoiseSource {
 public:
  explicit InflectNoiseSource(std::uint64_t seed);

  std::uint64_t nextRaw();
  // (x + 1) 2^-24 of the top 24 bits x of one output: in (0, 1].
  float nextUniform();
  // r cos θ of a fresh pair, then r sin θ of the same pair.
  float nextGaussian();

 private:
  std::uint64_t state_;
  std::optional<float> cached_;
};

}  // namespace corvane
