#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace corvane {

// Exact minimum-cost assignment of an n × n integer cost matrix (row-major): entry i is the
// column given to row i. Ties go to the lower column. Throws std::invalid_argument when the
// matrix does not hold n × n values or a cost is so large that the potentials could overflow.
std::vector<int> hungarianAssignment(std::span<const std::int64_t> cost, std::size_t n);

// Maximum-score assignment of a rectangular score matrix, to six decimal places of score: entry
// i is the column given to row i, or −1 when there are more rows than columns and row i is left
// out. A score that is not finite counts as one below the smallest finite score. Throws
// std::invalid_argument for rows of unequal length or scores too far apart for exact integers.
std::vector<int> optimalAssignment(std::span<const std::vector<double>> scores);

}  // namespace corvane
