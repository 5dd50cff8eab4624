#include "engine/diarization/diarization_vector_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane {

std::vector<float> l2Normalize(std::span<const float> embedding) {
  std::vector<float> normalized(embedding.begin(), embedding.end());
  if (normalized.empty()) return normalized;
  const float norm = std::sqrt(platform::dsp::dot(embedding, embedding));
  const float scale = 1.0f / std::max(norm, 1e-12f);
  for (float& value : normalized) value *= scale;
  return normalized;
}

void addTo(std::span<float> sum, std::span<const float> values) {
  const std::size_t count = std::min(sum.size(), values.size());
  float* out = sum.data();
  const float* in = values.data();
  for (std::size_t i = 0; i < count; ++i) out[i] += in[i];
}

std::optional<CosineMatch> bestCosineMatch(std::span<const double> vector,
                                           std::span<const std::vector<double>> centroids) {
  if (vector.empty() || centroids.empty()) return std::nullopt;
  if (!std::all_of(vector.begin(), vector.end(), [](double v) { return std::isfinite(v); })) {
    return std::nullopt;
  }
  const double vectorSquares = platform::dsp::dot(vector, vector);
  CosineMatch match;
  match.cosines.reserve(centroids.size());
  double best = -std::numeric_limits<double>::infinity();
  for (std::size_t c = 0; c < centroids.size(); ++c) {
    const std::vector<double>& centroid = centroids[c];
    if (centroid.size() != vector.size()) return std::nullopt;
    const double cosine = platform::dsp::dot(vector, centroid) /
                          std::sqrt(vectorSquares * platform::dsp::dot(centroid, centroid));
    if (!std::isfinite(cosine)) return std::nullopt;
    match.cosines.push_back(cosine);
    if (cosine > best) {
      best = cosine;
      match.index = c;
    }
  }
  return match;
}

}  // namespace corvane
