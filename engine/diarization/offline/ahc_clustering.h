#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace corvane {

// Agglomerative clustering of speaker embeddings (centroid linkage on unit-length vectors) cut
// at a distance threshold: the warm start of the VBx clustering.
struct AHCClustering {
  // One label per embedding, 0 … k−1 by first appearance. Every embedding is as long as the
  // first. A threshold that is NaN counts as 0, one outside [0, 2] is clamped; a linkage that
  // fails leaves every embedding its own cluster. Never throws.
  std::vector<std::int64_t> cluster(std::span<const std::vector<double>> embeddings,
                                    double threshold) const;

  // The top-down cut of a linkage of `n` observations (rows as centroidLinkage writes them): the
  // first node on each path from the root whose height is within `threshold` makes one cluster,
  // even when a node below it, after an inversion, is higher. Raw labels, in walk order.
  static std::vector<std::int64_t> cutTree(std::span<const double> linkage, std::size_t n,
                                           double threshold);
};

}  // namespace corvane
