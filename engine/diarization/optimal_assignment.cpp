#include "engine/diarization/optimal_assignment.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace corvane {
namespace {

constexpr std::int64_t assignmentInfinity = (std::int64_t{1} << 61) - 1;
// Costs stay below this so that the potentials, which move by at most n times the largest cost,
// never reach the infinity the search starts from.
constexpr std::int64_t largestAssignmentCost = std::int64_t{1} << 52;

}  // namespace

std::vector<int> hungarianAssignment(std::span<const std::int64_t> cost, std::size_t n) {
  if (n == 0) return {};
  if (n > static_cast<std::size_t>(std::numeric_limits<int>::max()) / n || cost.size() != n * n) {
    throw std::invalid_argument("the assignment's cost matrix must hold n × n values");
  }
  for (const std::int64_t c : cost) {
    if (c > largestAssignmentCost || c < -largestAssignmentCost) {
      throw std::invalid_argument("an assignment cost is too large for exact arithmetic");
    }
  }
  const auto at = [&](std::size_t row, std::size_t column) {
    return cost[(row - 1) * n + (column - 1)];
  };
  std::vector<std::int64_t> u(n + 1, 0), v(n + 1, 0), minv(n + 1);
  std::vector<std::size_t> p(n + 1, 0), way(n + 1, 0);
  std::vector<char> used(n + 1);
  for (std::size_t i = 1; i <= n; ++i) {
    p[0] = i;
    std::size_t j0 = 0;
    std::fill(minv.begin(), minv.end(), assignmentInfinity);
    std::fill(used.begin(), used.end(), 0);
    do {
      used[j0] = 1;
      const std::size_t i0 = p[j0];
      std::int64_t delta = assignmentInfinity;
      std::size_t j1 = 0;
      for (std::size_t j = 1; j <= n; ++j) {
        if (used[j]) continue;
        const std::int64_t current = at(i0, j) - u[i0] - v[j];
        if (current < minv[j]) {
          minv[j] = current;
          way[j] = j0;
        }
        if (minv[j] < delta) {
          delta = minv[j];
          j1 = j;
        }
      }
      for (std::size_t j = 0; j <= n; ++j) {
        if (used[j]) {
          u[p[j]] += delta;
          v[j] -= delta;
        } else {
          minv[j] -= delta;
        }
      }
      j0 = j1;
    } while (p[j0] != 0);
    do {
      const std::size_t j1 = way[j0];
      p[j0] = p[j1];
      j0 = j1;
    } while (j0 != 0);
  }
  std::vector<int> assignment(n, -1);
  for (std::size_t j = 1; j <= n; ++j) {
    if (p[j] != 0) assignment[p[j] - 1] = static_cast<int>(j - 1);
  }
  return assignment;
}

std::vector<int> optimalAssignment(std::span<const std::vector<double>> scores) {
  if (scores.empty()) return {};
  const std::size_t rows = scores.size();
  const std::size_t columns = scores.front().size();
  for (const std::vector<double>& row : scores) {
    if (row.size() != columns) {
      throw std::invalid_argument("every row of the score matrix must be as long as the first");
    }
  }
  if (columns == 0) return std::vector<int>(rows, -1);
  double maxFinite = -std::numeric_limits<double>::infinity();
  double minFinite = std::numeric_limits<double>::infinity();
  for (const std::vector<double>& row : scores) {
    for (const double s : row) {
      if (!std::isfinite(s)) continue;
      maxFinite = std::max(maxFinite, s);
      minFinite = std::min(minFinite, s);
    }
  }
  if (!std::isfinite(maxFinite)) maxFinite = minFinite = 0.0;
  const double floor = minFinite - 1.0;
  const std::size_t n = std::max(rows, columns);
  std::vector<std::int64_t> cost(n * n, 0);
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t j = 0; j < columns; ++j) {
      const double s = std::isfinite(scores[i][j]) ? scores[i][j] : floor;
      const double scaled = std::round((maxFinite - s) * 1'000'000.0);
      if (!(scaled <= static_cast<double>(largestAssignmentCost))) {
        throw std::invalid_argument("the scores are too far apart for exact assignment");
      }
      cost[i * n + j] = static_cast<std::int64_t>(scaled);
    }
  }
  std::vector<int> assignment = hungarianAssignment(cost, n);
  assignment.resize(rows);
  for (int& column : assignment) {
    if (column >= static_cast<int>(columns)) column = -1;
  }
  return assignment;
}

}  // namespace corvane
