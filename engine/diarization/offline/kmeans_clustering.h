#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvane {

// The k-means' own generator, so that equal input and seed give equal clusters on every system.
class KMeansRNG {
 public:
  explicit KMeansRNG(std::optional<std::uint64_t> seed) : state_(seed.value_or(0)) {}

  // One step of a 64-bit linear congruential generator, returned as it is.
  std::uint64_t next();
  // A value in 0 … upperBound−1 without modulo bias (multiply and reject); upperBound > 0.
  std::uint64_t bounded(std::uint64_t upperBound);
  // Forward Fisher–Yates.
  void shuffle(std::vector<std::size_t>& values);

 private:
  std::uint64_t state_;
};

struct KMeansResult {
  std::vector<std::int64_t> labels;
  std::vector<std::vector<double>> centroids;
};

// Exactly k clusters of unit-length embeddings (those with a norm above 1e-10 are scaled),
// seeded from k shuffled embeddings; an emptied cluster is reseeded at a drawn embedding.
// Degenerate input: n = 0 gives nothing, an empty first embedding or k ≤ 0 all-zero labels
// without centroids, k ≥ n one cluster per embedding with the embeddings as they were.
struct KMeansClustering {
  static KMeansResult cluster(std::span<const std::vector<double>> embeddings, std::int64_t k,
                              std::int64_t maxIterations,
                              std::optional<std::uint64_t> seed = std::nullopt);

  // The embeddings scaled to unit length where their norm exceeds 1e-10.
  static std::vector<std::vector<double>> normalized(
      std::span<const std::vector<double>> embeddings);
};

}  // namespace corvane
