#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "engine/asr/offline/paraformer/paraformer_config.h"

namespace corvane {

// The fired token embeddings in firing order, `width` floats each, held in one block so that a
// call allocates once instead of once per token.
struct CifEmbeddings {
  std::size_t width = 0;
  std::size_t count = 0;
  std::vector<float> values;  // count × width

  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  std::span<const float> operator[](std::size_t k) const {
    return std::span<const float>(values).subspan(k * width, width);
  }
  // Keeps the first `kept` embeddings.
  void truncate(std::size_t kept);
};

// Continuous integrate-and-fire over encoder frames: the weights add up frame by frame with the
// weighted frames, and each unit of weight fires one token embedding (the weighted sum of the
// frames that made it up, not normalised). A tail step of `tailWeight` with a zero frame may fire
// one last, partial token. `alphas` holds at least one weight per frame; all frames are as wide
// as the first (512 when there are none).
CifEmbeddings cifIntegrateAndFire(std::span<const std::vector<float>> frames,
                                  std::span<const float> alphas,
                                  float threshold = ParaformerConfig::cifThreshold,
                                  float tailWeight = ParaformerConfig::tailThreshold);

// The indices at which a running sum of `weights` reaches `threshold`; each fire takes one unit
// (not the threshold) off the sum. No tail step.
std::vector<int> cifFirePositions(std::span<const float> weights, float threshold);

}  // namespace corvane
