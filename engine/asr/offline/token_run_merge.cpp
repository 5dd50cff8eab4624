#include "engine/asr/offline/token_run_merge.h"

#include <algorithm>
#include <cstddef>

namespace corvane {

std::vector<int> longestCommonTokenRun(std::span<const int> idsSoFar, std::span<const int> next,
                                       int span, int minRun) {
  if (idsSoFar.empty()) return {next.begin(), next.end()};
  if (next.empty()) return {idsSoFar.begin(), idsSoFar.end()};
  const std::size_t width = static_cast<std::size_t>(std::max(span, 0));
  const std::size_t tailCount = std::min(width, idsSoFar.size());
  const std::size_t tailStart = idsSoFar.size() - tailCount;
  const std::span<const int> tail = idsSoFar.subspan(tailStart);
  const std::span<const int> head = next.first(std::min(width, next.size()));

  // runs[j + 1]: length of the run ending at tail[i] and head[j]; one row rolled over i, walked
  // backwards so that the previous row's value at j is still there when it is read.
  std::vector<int> runs(head.size() + 1, 0);
  int best = 0;
  std::size_t bestTailEnd = 0;
  std::size_t bestHeadEnd = 0;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    for (std::size_t j = head.size(); j-- > 0;) {
      runs[j + 1] = tail[i] == head[j] ? runs[j] + 1 : 0;
    }
    for (std::size_t j = 0; j < head.size(); ++j) {
      if (runs[j + 1] > best) {
        best = runs[j + 1];
        bestTailEnd = i + 1;
        bestHeadEnd = j + 1;
      }
    }
  }

  std::vector<int> joined;
  if (best < minRun || best == 0) {
    joined.reserve(idsSoFar.size() + next.size());
    joined.assign(idsSoFar.begin(), idsSoFar.end());
    joined.insert(joined.end(), next.begin(), next.end());
    return joined;
  }
  // Whatever followed the run in the ids so far is the next window's text heard again, decoded
  // with less context: the next window's continuation replaces it.
  const std::size_t keep = tailStart + bestTailEnd;
  joined.reserve(keep + next.size() - bestHeadEnd);
  joined.assign(idsSoFar.begin(), idsSoFar.begin() + static_cast<std::ptrdiff_t>(keep));
  joined.insert(joined.end(), next.begin() + static_cast<std::ptrdiff_t>(bestHeadEnd), next.end());
  return joined;
}

}  // namespace corvane
