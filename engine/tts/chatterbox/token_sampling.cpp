#include "engine/tts/chatterbox/token_sampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/tts/frontend/split_mix64.h"

namespace corvane {

namespace {

constexpr float kNegativeInfinity = -std::numeric_limits<float>::infinity();

// Higher first, NaN after every number, ties by lower index: a strict weak order even when a
// model hands out NaN, which std::sort with a plain ">" would not be.
struct DescendingIndexOrder {
  std::span<const float> values;
  bool operator()(std::int32_t a, std::int32_t b) const {
    const float x = values[static_cast<std::size_t>(a)];
    const float y = values[static_cast<std::size_t>(b)];
    const bool xNan = std::isnan(x);
    const bool yNan = std::isnan(y);
    if (xNan != yNan) return yNan;
    if (!xNan && x != y) return x > y;
    return a < b;
  }
};

void fillOrder(std::vector<std::int32_t>& order, std::size_t count) {
  order.resize(count);
  for (std::size_t index = 0; index < count; ++index)
    order[index] = static_cast<std::int32_t>(index);
}

// Calls `apply` once for each distinct id of the history that indexes the values.
template <typename Apply>
void forEachDistinctId(std::span<const int> history, std::size_t size,
                       std::vector<std::uint8_t>& seen, Apply apply) {
  seen.assign(size, 0);
  for (int id : history) {
    if (id < 0 || static_cast<std::size_t>(id) >= size || seen[static_cast<std::size_t>(id)]) {
      continue;
    }
    seen[static_cast<std::size_t>(id)] = 1;
    apply(static_cast<std::size_t>(id));
  }
}

float largestIgnoringNan(std::span<const float> values, float start) {
  float largest = start;
  for (float value : values) {
    if (value > largest) largest = value;
  }
  return largest;
}

}  // namespace

int sampleMultilingualToken(std::span<float> logits, std::span<const int> history,
                            std::uint64_t& rngState, float temperature, float repetitionPenalty,
                            float minP, float topP, TokenSamplingScratch& scratch) {
  if (repetitionPenalty != 1.0F) {
    forEachDistinctId(history, logits.size(), scratch.seen, [&](std::size_t id) {
      logits[id] = logits[id] < 0 ? logits[id] * repetitionPenalty : logits[id] / repetitionPenalty;
    });
  }
  if (temperature != 1.0F) {
    const float inverse = 1.0F / std::max(1e-6F, temperature);
    for (float& logit : logits) logit *= inverse;
  }
  const float largest = largestIgnoringNan(logits, kNegativeInfinity);
  float sum = 0;
  for (float& logit : logits) {
    logit = std::exp(logit - largest);
    sum += logit;
  }
  for (float& p : logits) p /= sum;
  if (minP > 0) {
    const float threshold = minP * largestIgnoringNan(logits, 0.0F);
    float kept = 0;
    for (float& p : logits) {
      if (p < threshold) p = 0;
      kept += p;
    }
    for (float& p : logits) p /= kept;
  }
  if (topP < 1.0F) {
    fillOrder(scratch.order, logits.size());
    std::sort(scratch.order.begin(), scratch.order.end(), DescendingIndexOrder{logits});
    float total = 0;
    bool cut = false;
    for (std::int32_t index : scratch.order) {
      float& p = logits[static_cast<std::size_t>(index)];
      if (cut) {
        p = 0;
        continue;
      }
      total += p;
      cut = total >= topP;
    }
    for (float& p : logits) p /= total;
  }
  float r = static_cast<float>(splitMix64Uniform(rngState));
  int lastPositive = 0;
  for (std::size_t index = 0; index < logits.size(); ++index) {
    const float p = logits[index];
    if (!(p > 0)) continue;
    lastPositive = static_cast<int>(index);
    r -= p;
    if (r <= 0) return static_cast<int>(index);
  }
  return lastPositive;
}

int sampleNanoToken(std::span<float> scores, std::span<const int> history, int topK,
                    float temperature, float topP, float repetitionPenalty, std::uint64_t& rngState,
                    TokenSamplingScratch& scratch) {
  const std::size_t count = scores.size();
  if (temperature > 0 && temperature != 1.0F) {
    const float inverse = 1.0F / temperature;
    for (float& score : scores) score *= inverse;
  }
  if (topK > 0 && static_cast<std::size_t>(topK) < count) {
    fillOrder(scratch.order, count);
    const auto kth = scratch.order.begin() + (topK - 1);
    std::nth_element(scratch.order.begin(), kth, scratch.order.end(), DescendingIndexOrder{scores});
    const float threshold = scores[static_cast<std::size_t>(*kth)];
    for (float& score : scores) {
      if (score < threshold) score = kNegativeInfinity;
    }
  }
  if (topP < 1.0F) {
    const float largest = largestIgnoringNan(scores, kNegativeInfinity);
    scratch.values.resize(count);
    float sum = 0;
    for (std::size_t index = 0; index < count; ++index) {
      const float weight =
          scores[index] == kNegativeInfinity ? 0 : std::exp(scores[index] - largest);
      scratch.values[index] = weight;
      sum += weight;
    }
    fillOrder(scratch.order, count);
    std::sort(scratch.order.begin(), scratch.order.end(), DescendingIndexOrder{scratch.values});
    float running = 0;
    bool cut = false;
    for (std::int32_t index : scratch.order) {
      if (cut) {
        scores[static_cast<std::size_t>(index)] = kNegativeInfinity;
        continue;
      }
      running += scratch.values[static_cast<std::size_t>(index)] / sum;
      cut = running >= topP;
    }
  }
  if (repetitionPenalty != 1.0F) {
    forEachDistinctId(history, count, scratch.seen, [&](std::size_t id) {
      float& score = scores[id];
      if (!std::isfinite(score)) return;
      score = score >= 0 ? score / repetitionPenalty : score * repetitionPenalty;
    });
  }
  const float largest = largestIgnoringNan(scores, kNegativeInfinity);
  float sum = 0;
  for (float& score : scores) {
    score = score == kNegativeInfinity ? 0 : std::exp(score - largest);
    sum += score;
  }
  float r = sum * static_cast<float>(splitMix64Uniform(rngState));
  int candidate = 0;
  for (std::size_t index = 0; index < count; ++index) {
    const float weight = scores[index];
    if (!(weight > 0)) continue;
    r -= weight;
    candidate = static_cast<int>(index);
    if (r <= 0) break;
  }
  return candidate;
}

}  // namespace corvane
