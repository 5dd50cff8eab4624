#include "engine/diarization/offline/ahc_clustering.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "engine/diarization/offline/centroid_linkage.h"
#include "engine/diarization/offline/offline_diarization_log.h"
#include "platform/dsp/vector_ops.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

std::vector<std::int64_t> numberedByFirstAppearance(const std::vector<std::int64_t>& raw) {
  std::map<std::int64_t, std::int64_t> renumbered;
  std::vector<std::int64_t> labels;
  labels.reserve(raw.size());
  for (const std::int64_t label : raw) {
    const auto next = static_cast<std::int64_t>(renumbered.size());
    labels.push_back(renumbered.try_emplace(label, next).first->second);
  }
  return labels;
}

double sanitisedThreshold(double threshold) {
  if (std::isnan(threshold)) {
    offlineAhcLog().warning("Clustering threshold is NaN; disabling AHC merging");
    return 0.0;
  }
  if (threshold < 0.0 || threshold > 2.0) {
    offlineAhcLog().warning("Clustering threshold " + offlineNumberText(threshold) +
                            " outside [0, 2]; clamping");
    return std::clamp(threshold, 0.0, 2.0);
  }
  return threshold;
}

}  // namespace

std::vector<std::int64_t> AHCClustering::cluster(std::span<const std::vector<double>> embeddings,
                                                 double threshold) const {
  const std::size_t n = embeddings.size();
  if (n == 0) return {};
  const std::size_t d = embeddings.front().size();
  if (d == 0) return std::vector<std::int64_t>(n, 0);
  if (n == 1) return {0};

  offlineAhcLog().debug("Agglomerative Hierarchical Clustering begins");
  std::vector<double> matrix(n * d, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::span<const double> embedding(embeddings[i].data(), d);
    const double squaredNorm = platform::dsp::dot(embedding, embedding);
    const std::span<double> row(matrix.data() + i * d, d);
    // An all-zero embedding stays a zero row.
    if (squaredNorm > 0.0) {
      platform::dsp::scale(embedding, 1.0 / std::sqrt(squaredNorm), row);
    } else {
      std::copy(embedding.begin(), embedding.end(), row.begin());
    }
  }
  std::vector<double> linkage(4 * (n - 1), 0.0);
  const std::uint32_t status = centroidLinkage(matrix.data(), n, d, linkage.data(), linkage.size());
  if (status != 0) {
    offlineAhcLog().error("fastcluster failed with status " + platform::text::integerText(status));
    std::vector<std::int64_t> own(n);
    std::iota(own.begin(), own.end(), 0);
    return own;
  }
  const auto labels = numberedByFirstAppearance(cutTree(linkage, n, sanitisedThreshold(threshold)));
  offlineAhcLog().debug("Agglomerative Hierarchical Clustering ends");
  return labels;
}

std::vector<std::int64_t> AHCClustering::cutTree(std::span<const double> linkage, std::size_t n,
                                                 double threshold) {
  std::vector<std::int64_t> labels(n, -1);
  if (n == 0) return labels;
  const std::size_t nodes = 2 * n - 1;
  std::vector<std::int64_t> left(nodes, -1);
  std::vector<std::int64_t> right(nodes, -1);
  std::vector<double> height(nodes, 0.0);
  for (std::size_t i = 0; i + 1 < n && 4 * i + 3 < linkage.size(); ++i) {
    left[n + i] = static_cast<std::int64_t>(linkage[4 * i]);
    right[n + i] = static_cast<std::int64_t>(linkage[4 * i + 1]);
    height[n + i] = linkage[4 * i + 2];
  }
  const auto isNode = [&](std::int64_t id) {
    return id >= 0 && static_cast<std::size_t>(id) < nodes;
  };
  std::int64_t next = 0;
  std::vector<std::int64_t> stack{static_cast<std::int64_t>(nodes - 1)};
  std::vector<std::int64_t> below;
  while (!stack.empty()) {
    const std::int64_t node = stack.back();
    stack.pop_back();
    if (!isNode(node)) continue;
    const auto index = static_cast<std::size_t>(node);
    if (index < n) {
      if (labels[index] < 0) labels[index] = next++;
      continue;
    }
    if (height[index] <= threshold) {
      below.assign(1, node);
      while (!below.empty()) {
        const std::int64_t member = below.back();
        below.pop_back();
        if (!isNode(member)) continue;
        const auto memberIndex = static_cast<std::size_t>(member);
        if (memberIndex < n) {
          labels[memberIndex] = next;
        } else {
          below.push_back(left[memberIndex]);
          below.push_back(right[memberIndex]);
        }
      }
      ++next;
      continue;
    }
    // Above the threshold or NaN: split, the right subtree first.
    stack.push_back(left[index]);
    stack.push_back(right[index]);
  }
  for (std::int64_t& label : labels) {
    if (label < 0) label = next++;
  }
  return labels;
}

}  // namespace corvane
