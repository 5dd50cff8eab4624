#pragma once

#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "platform/dsp/vector_ops.h"

namespace corvane {

// `embedding` scaled to unit length; the norm is bounded below by 1e-12, so an all-zero vector
// stays all zero. Empty in, empty out.
std::vector<float> l2Normalize(std::span<const float> embedding);

// sum[i] += values[i] over the shorter of the two.
void addTo(std::span<float> sum, std::span<const float> values);

// The unit-length mean of the embeddings (`embeddingOf(item)` for each item) that are as long as
// the first; nothing when there are none or the first is empty.
template <typename Items, typename EmbeddingOf>
std::optional<std::vector<float>> unitMeanOfFirstWidth(const Items& items,
                                                       EmbeddingOf embeddingOf) {
  if (std::empty(items)) return std::nullopt;
  const std::size_t width = embeddingOf(*std::begin(items)).size();
  if (width == 0) return std::nullopt;
  std::vector<float> sum(width, 0.0f);
  std::size_t count = 0;
  for (const auto& item : items) {
    const auto& embedding = embeddingOf(item);
    if (embedding.size() != width) continue;
    addTo(sum, embedding);
    ++count;
  }
  for (float& value : sum) value /= static_cast<float>(count);
  return l2Normalize(sum);
}

// log Σ e^x, stable for large values; −∞ for an empty list or one of −∞ only.
using platform::dsp::logSumExp;

struct CosineMatch {
  std::size_t index = 0;        // the first centroid with the highest cosine
  std::vector<double> cosines;  // the cosine with every centroid, in centroid order
};

// The centroid nearest to `vector` by cosine similarity. Nothing when either is empty, when the
// vector holds a value that is not finite, when any centroid's length differs from the vector's,
// or when any cosine is not finite (a zero vector or a zero centroid).
std::optional<CosineMatch> bestCosineMatch(std::span<const double> vector,
                                           std::span<const std::vector<double>> centroids);

}  // namespace corvane
