#include "engine/diarization/offline/kmeans_clustering.h"

#include <cmath>
#include <limits>
#include <numeric>

#include "engine/diarization/offline/offline_diarization_log.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

constexpr double largestDistance = std::numeric_limits<double>::max();

double squaredDistanceTo(const std::vector<double>& x, const std::vector<double>& centroid) {
  if (x.size() != centroid.size()) return largestDistance;
  double sum = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double difference = x[i] - centroid[i];
    sum += difference * difference;
  }
  return sum;
}

}  // namespace

std::uint64_t KMeansRNG::next() {
  state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
  return state_;
}

std::uint64_t KMeansRNG::bounded(std::uint64_t upperBound) {
  unsigned __int128 product = static_cast<unsigned __int128>(next()) * upperBound;
  if (static_cast<std::uint64_t>(product) < upperBound) {
    const std::uint64_t floor = (0 - upperBound) % upperBound;
    while (static_cast<std::uint64_t>(product) < floor) {
      product = static_cast<unsigned __int128>(next()) * upperBound;
    }
  }
  return static_cast<std::uint64_t>(product >> 64);
}

void KMeansRNG::shuffle(std::vector<std::size_t>& values) {
  std::size_t amount = values.size();
  std::size_t position = 0;
  while (amount > 1) {
    const auto r = static_cast<std::size_t>(bounded(amount));
    --amount;
    std::swap(values[position], values[position + r]);
    ++position;
  }
}

std::vector<std::vector<double>> KMeansClustering::normalized(
    std::span<const std::vector<double>> embeddings) {
  std::vector<std::vector<double>> result(embeddings.begin(), embeddings.end());
  for (std::vector<double>& x : result) {
    const double norm = std::sqrt(std::inner_product(x.begin(), x.end(), x.begin(), 0.0));
    if (norm > 1e-10) {
      for (double& value : x) value /= norm;
    }
  }
  return result;
}

KMeansResult KMeansClustering::cluster(std::span<const std::vector<double>> embeddings,
                                       std::int64_t k, std::int64_t maxIterations,
                                       std::optional<std::uint64_t> seed) {
  const auto n = static_cast<std::int64_t>(embeddings.size());
  if (n == 0) return {};
  const std::size_t d = embeddings.front().size();
  if (d == 0 || std::min(n, k) <= 0) return {std::vector<std::int64_t>(n, 0), {}};
  if (k >= n) {
    KMeansResult own{std::vector<std::int64_t>(n), {embeddings.begin(), embeddings.end()}};
    std::iota(own.labels.begin(), own.labels.end(), 0);
    return own;
  }
  KMeansRNG generator(seed);
  const std::vector<std::vector<double>> points = normalized(embeddings);
  std::vector<std::size_t> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  generator.shuffle(order);
  std::vector<std::vector<double>> centroids;
  for (std::int64_t c = 0; c < k; ++c) centroids.push_back(points[order[c]]);
  std::vector<std::int64_t> labels(static_cast<std::size_t>(n), 0);
  if (maxIterations == 0) return {labels, centroids};

  std::vector<std::int64_t> assigned(labels.size());
  for (std::int64_t iteration = 0;; ++iteration) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      double best = largestDistance;
      std::int64_t bestCluster = 0;
      for (std::int64_t c = 0; c < k; ++c) {
        const double distance = squaredDistanceTo(points[i], centroids[c]);
        if (distance < best) {
          best = distance;
          bestCluster = c;
        }
      }
      assigned[i] = bestCluster;
    }
    if (assigned == labels) return {assigned, centroids};

    std::vector<std::vector<double>> sums(static_cast<std::size_t>(k), std::vector<double>(d));
    std::vector<std::int64_t> counts(static_cast<std::size_t>(k), 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
      std::vector<double>& sum = sums[assigned[i]];
      for (std::size_t j = 0; j < d; ++j) sum[j] += points[i][j];
      ++counts[assigned[i]];
    }
    for (std::int64_t c = 0; c < k; ++c) {
      if (counts[c] > 0) {
        const double inverse = 1.0 / static_cast<double>(counts[c]);
        for (double& value : sums[c]) value *= inverse;
        centroids[c] = std::move(sums[c]);
      } else {
        centroids[c] = points[generator.bounded(static_cast<std::uint64_t>(n))];
      }
    }
    if (iteration >= 81) {
      kMeansClusteringLog().warning("K-Means slow convergence at iteration " +
                                    platform::text::integerText(iteration + 1));
    }
    if (iteration + 1 == maxIterations) return {assigned, centroids};
    labels = assigned;
  }
}

}  // namespace corvane
