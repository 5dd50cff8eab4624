#pragma once

#include <span>
#include <vector>

#include "engine/asr/offline/paraformer/paraformer_config.h"

namespace corvane {

// Continuous integrate-and-fire over encoder frames: the weights add up frame by frame with the
// weighted frames, and each unit of weight fires one token embedding (the weighted sum of the
// frames that made it up, not normalised). A tail step of `tailWeight` with a zero frame may fire
// one last, partial token. `alphas` holds at least one weight per frame; all frames are as wide
// as the first (512 when there are none).
std::vector<std::vector<float>> cifIntegrateAndFire(
    std::span<const std::vector<float>> frames, std::span<const float> alphas,
    float threshold = ParaformerConfig::cifThreshold,
    float tailWeight = ParaformerConfig::tailThreshold);

// The indices at which a running sum of `weights` reaches `threshold`; each fire takes one unit
// (not the threshold) off the sum. No tail step.
std::vector<int> cifFirePositions(std::span<const float> weights, float threshold);

}  // namespace corvane
