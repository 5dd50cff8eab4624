#include "engine/tts/neutts/neutts_sampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/tts/frontend/split_mix64.h"

namespace corvane {

std::uint64_t NeuTtsRandomGenerator::next() { return splitMix64Next(state_); }

float NeuTtsRandomGenerator::nextUniform() { return static_cast<float>(splitMix64Uniform(state_)); }

std::optional<std::int64_t> sampleTopK(std::span<const float> logits, int topK,
                                       std::optional<std::int64_t> excluded,
                                       NeuTtsRandomGenerator& generator, float temperature) {
  const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(std::max(topK, 1)),
                                              std::max<std::size_t>(logits.size(), 1));
  std::vector<float> values(k, -std::numeric_limits<float>::infinity());
  std::vector<std::int64_t> ids(k, -1);
  std::size_t filled = 0;
  std::size_t replace = 0;
  for (std::size_t i = 0; i < logits.size(); ++i) {
    if (excluded && static_cast<std::int64_t>(i) == *excluded) continue;
    const float logit = logits[i];
    if (!(logit > values[replace])) continue;
    if (ids[replace] < 0) ++filled;
    values[replace] = logit;
    ids[replace] = static_cast<std::int64_t>(i);
    if (k > 1) {
      replace =
          static_cast<std::size_t>(std::min_element(values.begin(), values.end()) - values.begin());
    }
  }
  // Slots fill in index order, so the filled ones are a prefix of the table.
  if (filled == 0) return std::nullopt;

  const float largest = *std::max_element(values.begin(), values.end());
  const float inverse = 1.0F / std::max(temperature, 1e-6F);
  std::vector<float> weights(k);
  float sum = 0;
  for (std::size_t j = 0; j < k; ++j) {
    weights[j] = std::exp((values[j] - largest) * inverse);
    sum += weights[j];
  }
  if (!(sum > 0)) return ids[0];
  for (float& weight : weights) weight /= sum;
  float u = generator.nextUniform();
  for (std::size_t j = 0; j < k; ++j) {
    u -= weights[j];
    if (u <= 0) return ids[j];
  }
  return ids[filled - 1];
}

}  // namespace corvane
