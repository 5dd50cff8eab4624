#include "engine/diarization/offline/centroid_linkage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <span>
#include <vector>

#include "platform/dsp/blas.h"

namespace corvane {
namespace {

constexpr std::uint32_t linkageOk = 0;
constexpr std::uint32_t linkageNullInput = 1;
constexpr std::uint32_t linkageTooLarge = 2;
constexpr std::uint32_t linkageShortOutput = 3;
constexpr std::uint32_t linkageOutOfMemory = 4;
constexpr std::uint32_t linkageNaN = 5;
constexpr std::uint32_t linkageOtherFailure = 255;

// Squared distances between active clusters in a full square matrix, merged in place by the
// Lance–Williams rule of centroid linkage. Each active slot keeps a lower bound of the distance
// to its nearest active slot above it; decreases are applied at once and increases lazily, when
// the bound comes up as the smallest, so the smallest exact bound is always the closest pair.
// This is the generic algorithm that also serves non-monotone linkages.
class CentroidLinkageWalk {
 public:
  CentroidLinkageWalk(const double* observations, std::size_t n, std::size_t d)
      : n_(n),
        distances_(n * n),
        active_(n, true),
        sizes_(n, 1.0),
        ids_(n),
        neighbour_(n, 0),
        bound_(n, infinity) {
    const std::span<const double> x(observations, n * d);
    platform::dsp::dgemm(platform::dsp::Transpose::no, platform::dsp::Transpose::yes, n, n, d, 1.0,
                         x, x, 0.0, distances_);
    std::vector<double> norms(n);
    for (std::size_t i = 0; i < n; ++i) norms[i] = distances_[i * n + i];
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        double& cell = distances_[i * n + j];
        // Rounding can take a tiny distance below zero; a NaN must stay one.
        const double squared = norms[i] + norms[j] - 2.0 * cell;
        cell = i == j ? norms[i] - norms[i] : (squared < 0.0 ? 0.0 : squared);
      }
    }
    for (std::size_t i = 0; i < n; ++i) ids_[i] = static_cast<double>(i);
    for (std::size_t i = 0; i + 1 < n; ++i) findNeighbour(i);
  }

  bool hasNaN() const {
    return std::any_of(distances_.begin(), distances_.end(),
                       [](double value) { return std::isnan(value); });
  }

  void run(double* linkage) {
    for (std::size_t step = 0; step + 1 < n_; ++step) {
      std::size_t a = smallestBound();
      while (bound_[a] != distance(a, neighbour_[a]) || !active_[neighbour_[a]]) {
        findNeighbour(a);
        a = smallestBound();
      }
      const std::size_t b = neighbour_[a];
      const double squared = distance(a, b);
      const double size = sizes_[a] + sizes_[b];
      double* row = linkage + 4 * step;
      row[0] = std::min(ids_[a], ids_[b]);
      row[1] = std::max(ids_[a], ids_[b]);
      row[2] = std::sqrt(squared);
      row[3] = size;
      merge(a, b, squared);
      ids_[b] = static_cast<double>(n_ + step);
      sizes_[b] = size;
    }
  }

 private:
  static constexpr double infinity = std::numeric_limits<double>::infinity();

  double distance(std::size_t i, std::size_t j) const { return distances_[i * n_ + j]; }

  std::size_t smallestBound() const {
    return static_cast<std::size_t>(std::min_element(bound_.begin(), bound_.end()) -
                                    bound_.begin());
  }

  void findNeighbour(std::size_t i) {
    double best = infinity;
    std::size_t bestIndex = i;
    const double* row = &distances_[i * n_];
    for (std::size_t j = i + 1; j < n_; ++j) {
      if (active_[j] && row[j] < best) {
        best = row[j];
        bestIndex = j;
      }
    }
    neighbour_[i] = bestIndex;
    bound_[i] = best;
  }

  // The merged cluster lives on in slot b (a < b); slot a goes.
  void merge(std::size_t a, std::size_t b, double squared) {
    const double sizeA = sizes_[a];
    const double sizeB = sizes_[b];
    const double total = sizeA + sizeB;
    const double between = sizeA * sizeB * squared / (total * total);
    active_[a] = false;
    bound_[a] = infinity;
    for (std::size_t k = 0; k < n_; ++k) {
      if (!active_[k] || k == b) continue;
      const double merged =
          std::max(0.0, (sizeA * distance(k, a) + sizeB * distance(k, b)) / total - between);
      distances_[k * n_ + b] = merged;
      distances_[b * n_ + k] = merged;
    }
    for (std::size_t i = 0; i < b; ++i) {
      if (!active_[i]) continue;
      if (neighbour_[i] == a) neighbour_[i] = b;
      if (distance(i, b) < bound_[i]) {
        neighbour_[i] = b;
        bound_[i] = distance(i, b);
      }
    }
    findNeighbour(b);
  }

  std::size_t n_;
  std::vector<double> distances_;
  std::vector<bool> active_;
  std::vector<double> sizes_;
  std::vector<double> ids_;
  std::vector<std::size_t> neighbour_;
  std::vector<double> bound_;
};

}  // namespace

std::uint32_t centroidLinkage(const double* observations, std::size_t n, std::size_t d,
                              double* linkage, std::size_t capacity) {
  if (observations == nullptr || linkage == nullptr || d == 0) return linkageNullInput;
  constexpr auto limit = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  if (n > limit || d > limit) return linkageTooLarge;
  if (n < 2) return linkageOk;
  if (capacity < 4 * (n - 1)) return linkageShortOutput;
  try {
    CentroidLinkageWalk walk(observations, n, d);
    if (walk.hasNaN()) return linkageNaN;
    walk.run(linkage);
    return linkageOk;
  } catch (const std::bad_alloc&) {
    return linkageOutOfMemory;
  } catch (const std::exception&) {
    return linkageNaN;
  } catch (...) {
    return linkageOtherFailure;
  }
}

}  // namespace corvane
