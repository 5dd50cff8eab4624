#include "engine/asr/offline/paraformer/continuous_integrate_and_fire.h"

#include <algorithm>
#include <cstddef>

namespace corvane {
namespace {

// accumulator += weight · frame; a missing frame (the tail) adds nothing.
void cifAccumulate(std::vector<float>& accumulator, float weight, const std::vector<float>* frame) {
  if (!frame) return;
  float* __restrict into = accumulator.data();
  const float* __restrict from = frame->data();
  const std::size_t width = std::min(accumulator.size(), frame->size());
  for (std::size_t d = 0; d < width; ++d) into[d] += weight * from[d];
}

}  // namespace

std::vector<std::vector<float>> cifIntegrateAndFire(std::span<const std::vector<float>> frames,
                                                    std::span<const float> alphas, float threshold,
                                                    float tailWeight) {
  const std::size_t width = frames.empty()
                                ? static_cast<std::size_t>(ParaformerConfig::encoderHiddenSize)
                                : frames.front().size();
  const std::size_t steps = std::min(frames.size(), alphas.size());
  std::vector<std::vector<float>> fired;
  std::vector<float> accumulator(width, 0.0f);
  float sum = 0.0f;
  for (std::size_t i = 0; i <= steps; ++i) {
    const bool tail = i == steps;
    const float weight = tail ? tailWeight : alphas[i];
    const std::vector<float>* frame = tail ? nullptr : &frames[i];
    sum += weight;
    if (sum < threshold) {
      cifAccumulate(accumulator, weight, frame);
      continue;
    }
    const float remainder = sum - 1.0f;
    const float completing = weight - remainder;
    cifAccumulate(accumulator, completing, frame);
    fired.push_back(accumulator);
    std::fill(accumulator.begin(), accumulator.end(), 0.0f);
    cifAccumulate(accumulator, remainder, frame);
    sum = remainder;
  }
  return fired;
}

std::vector<int> cifFirePositions(std::span<const float> weights, float threshold) {
  std::vector<int> positions;
  float sum = 0.0f;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    sum += weights[i];
    if (sum >= threshold) {
      positions.push_back(static_cast<int>(i));
      sum -= 1.0f;
    }
  }
  return positions;
}

}  // namespace corvane
