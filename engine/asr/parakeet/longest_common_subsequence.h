#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace corvane {

// One matched pair of a longest common subsequence; every match covers one element of each side.
struct SequenceMatch {
  int leftStartIndex = 0;
  int rightStartIndex = 0;
  int length = 0;

  bool operator==(const SequenceMatch&) const = default;
};

// The pairs of a longest common subsequence of `left` and `right` under `matches`, in increasing
// order of both indices. Where several subsequences are equally long, the read-back steps back in
// `right` first, so the chunk merge sees the same alignment on every run. Empty when either side
// is empty.
template <typename Left, typename Right, typename Match>
std::vector<SequenceMatch> longestCommonSubsequence(std::span<const Left> left,
                                                    std::span<const Right> right, Match matches) {
  const std::size_t rows = left.size();
  const std::size_t columns = right.size();
  if (rows == 0 || columns == 0) return {};
  std::vector<int> table((rows + 1) * (columns + 1), 0);
  const auto cell = [&](std::size_t i, std::size_t j) -> int& {
    return table[i * (columns + 1) + j];
  };
  for (std::size_t i = 1; i <= rows; ++i) {
    for (std::size_t j = 1; j <= columns; ++j) {
      cell(i, j) = matches(left[i - 1], right[j - 1]) ? cell(i - 1, j - 1) + 1
                                                      : std::max(cell(i - 1, j), cell(i, j - 1));
    }
  }
  std::vector<SequenceMatch> pairs;
  std::size_t i = rows;
  std::size_t j = columns;
  while (i > 0 && j > 0) {
    if (matches(left[i - 1], right[j - 1])) {
      pairs.push_back({static_cast<int>(i - 1), static_cast<int>(j - 1), 1});
      --i;
      --j;
    } else if (cell(i, j - 1) >= cell(i - 1, j)) {
      --j;
    } else {
      --i;
    }
  }
  return {pairs.rbegin(), pairs.rend()};
}

template <typename Left, typename Right, typename Match>
std::vector<SequenceMatch> longestCommonSubsequence(const std::vector<Left>& left,
                                                    const std::vector<Right>& right,
                                                    Match matches) {
  return longestCommonSubsequence(std::span<const Left>(left), std::span<const Right>(right),
                                  matches);
}

}  // namespace corvane
