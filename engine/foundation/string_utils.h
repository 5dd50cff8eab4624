#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::StringUtils {

// Edit distance (insertion, deletion and substitution cost 1) between two sequences of equatable
// elements: meant for words and short phrases. Only two rows of the (m + 1) × (n + 1) table are
// kept, so a comparison allocates once.
template <typename T>
std::size_t levenshteinDistance(std::span<const T> a, std::span<const T> b) {
  const std::size_t m = a.size();
  const std::size_t n = b.size();
  if (m == 0) return n;
  if (n == 0) return m;
  std::vector<std::size_t> rows(2 * (n + 1));
  std::size_t* previous = rows.data();
  std::size_t* current = rows.data() + n + 1;
  std::iota(previous, previous + n + 1, std::size_t{0});
  for (std::size_t i = 1; i <= m; ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= n; ++j) {
      const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  return previous[n];
}

template <typename T>
std::size_t levenshteinDistance(const std::vector<T>& a, const std::vector<T>& b) {
  return levenshteinDistance(std::span<const T>(a), std::span<const T>(b));
}

// The user-perceived characters of UTF-8 text (grapheme clusters), each in composed form, so a
// letter with a combining accent equals its precomposed form.
std::vector<std::string> characters(std::string_view text);

// The edit distance between the characters of two texts.
std::size_t levenshteinDistance(std::string_view a, std::string_view b);

}  // namespace corvane::StringUtils
