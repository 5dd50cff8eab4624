#include "engine/asr/offline/paraformer/continuous_integrate_and_fire.h"

#include <algorithm>
#include <cstddef>

namespace corvane {
namespace {

// into[0, width) += weight · from[0, width). Blocks of eight keep the loop vectorised at -O2,
// where the compiler leaves a loop of unknown length scalar.
void cifAccumulate(float* __restrict into, float weight, const float* __restrict from,
                   std::size_t width) {
  constexpr std::size_t block = 8;
  std::size_t d = 0;
  for (; d + block <= width; d += block) {
    for (std::size_t j = 0; j < block; ++j) into[d + j] += weight * from[d + j];
  }
  for (; d < width; ++d) into[d] += weight * from[d];
}

// into[0, width) = weight · from[0, width).
void cifScale(float* __restrict into, float weight, const float* __restrict from,
              std::size_t width) {
  for (std::size_t d = 0; d < width; ++d) into[d] = weight * from[d];
}

}  // namespace

void CifEmbeddings::truncate(std::size_t kept) {
  if (kept >= count) return;
  count = kept;
  values.resize(count * width);
}

CifEmbeddings cifIntegrateAndFire(std::span<const std::vector<float>> frames,
                                  std::span<const float> alphas, float threshold,
                                  float tailWeight) {
  CifEmbeddings fired;
  fired.width = frames.empty() ? static_cast<std::size_t>(ParaformerConfig::encoderHiddenSize)
                               : frames.front().size();
  const std::size_t width = fired.width;
  const std::size_t steps = std::min(frames.size(), alphas.size());
  // Room for as many tokens as the weights add up to, so that speech fills the block without
  // growing it; the open token is the row after the last fired one.
  // Only positive weights count (a NaN never compares greater), so the estimate stays a number.
  float expected = tailWeight > 0.0f ? tailWeight : 0.0f;
  for (std::size_t i = 0; i < steps; ++i) {
    if (alphas[i] > 0.0f) expected += alphas[i];
  }
  const auto expectedTokens =
      static_cast<std::size_t>(std::min(expected, static_cast<float>(steps + 1)));
  fired.values.reserve((expectedTokens + 2) * width);
  fired.values.assign(width, 0.0f);
  float sum = 0.0f;
  for (std::size_t i = 0; i <= steps; ++i) {
    const bool tail = i == steps;
    const float weight = tail ? tailWeight : alphas[i];
    // The tail's frame is all zeros: it adds nothing, so it is left out.
    const float* frame = tail ? nullptr : frames[i].data();
    const std::size_t frameWidth = tail ? 0 : std::min(width, frames[i].size());
    sum += weight;
    if (sum < threshold) {
      cifAccumulate(fired.values.data() + fired.count * width, weight, frame, frameWidth);
      continue;
    }
    const float remainder = sum - 1.0f;
    cifAccumulate(fired.values.data() + fired.count * width, weight - remainder, frame, frameWidth);
    ++fired.count;
    fired.values.resize((fired.count + 1) * width);
    cifScale(fired.values.data() + fired.count * width, remainder, frame, frameWidth);
    sum = remainder;
  }
  fired.values.resize(fired.count * width);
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
