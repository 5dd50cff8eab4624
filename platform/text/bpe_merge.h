#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

// Byte-pair encoding's merge loop, shared by every tokenizer that joins neighbouring symbols by
// ranked merges, whatever its symbols are (token ids, piece texts).
namespace platform::text {

// What one step of the loop joins.
enum class BpeMergeScope {
  // The neighbouring pair of lowest rank, the leftmost on equal ranks: each join may make a
  // pair of still lower rank that goes next.
  leftmostPair,
  // Every occurrence of that pair, left to right without overlap, before ranks are looked at
  // again (the older form of the loop some tokenizer files were made with).
  everyOccurrence,
};

// Joins neighbouring symbols until no neighbouring pair has a rank. `rankOf(left, right)`
// gives a pair's rank (lower joins first) or std::nullopt; `join(left, right)` the symbol the
// pair becomes. The leftmost-pair loop keeps a queue, so a long piece without spaces costs
// n log n; the every-occurrence loop scans the whole piece for each step.
template <typename Symbol, typename RankOf, typename Join>
std::vector<Symbol> mergeBytePairs(std::vector<Symbol> symbols, const RankOf& rankOf,
                                   const Join& join,
                                   BpeMergeScope scope = BpeMergeScope::leftmostPair) {
  if (symbols.size() < 2) return symbols;
  if (scope == BpeMergeScope::everyOccurrence) {
    std::vector<Symbol> next;
    while (symbols.size() >= 2) {
      std::optional<std::int64_t> bestRank;
      std::size_t bestAt = 0;
      for (std::size_t i = 0; i + 1 < symbols.size(); ++i) {
        const std::optional<std::int64_t> rank = rankOf(symbols[i], symbols[i + 1]);
        if (rank && (!bestRank || *rank < *bestRank)) {
          bestRank = rank;
          bestAt = i;
        }
      }
      if (!bestRank) break;
      const Symbol left = symbols[bestAt];
      const Symbol right = symbols[bestAt + 1];
      next.clear();
      for (std::size_t i = 0; i < symbols.size();) {
        if (i + 1 < symbols.size() && symbols[i] == left && symbols[i + 1] == right) {
          next.push_back(join(symbols[i], symbols[i + 1]));
          i += 2;
        } else {
          next.push_back(std::move(symbols[i]));
          i += 1;
        }
      }
      symbols.swap(next);
    }
    return symbols;
  }

  // A doubly linked list over the symbols; a join keeps the left one and retires the right.
  struct Link {
    std::int64_t previous;
    std::int64_t next;
    std::uint32_t version = 0;
    bool alive = true;
  };
  std::vector<Link> links(symbols.size());
  for (std::size_t i = 0; i < links.size(); ++i) {
    links[i].previous = static_cast<std::int64_t>(i) - 1;
    links[i].next = i + 1 < links.size() ? static_cast<std::int64_t>(i) + 1 : -1;
  }
  struct Candidate {
    std::int64_t rank;
    std::int64_t left;
    std::uint32_t leftVersion;
    std::uint32_t rightVersion;
    bool operator>(const Candidate& other) const {
      return rank != other.rank ? rank > other.rank : left > other.left;
    }
  };
  std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> queue;
  const auto offer = [&](std::int64_t left) {
    if (left < 0) return;
    const std::int64_t right = links[left].next;
    if (right < 0) return;
    if (const std::optional<std::int64_t> rank = rankOf(symbols[left], symbols[right])) {
      queue.push(Candidate{*rank, left, links[left].version, links[right].version});
    }
  };
  for (std::size_t i = 0; i + 1 < symbols.size(); ++i) offer(static_cast<std::int64_t>(i));
  while (!queue.empty()) {
    const Candidate best = queue.top();
    queue.pop();
    Link& left = links[best.left];
    // A candidate goes stale when either side took part in another join since it was offered.
    if (!left.alive || left.next < 0 || left.version != best.leftVersion) continue;
    Link& right = links[left.next];
    if (right.version != best.rightVersion) continue;
    symbols[best.left] = join(symbols[best.left], symbols[left.next]);
    ++left.version;
    right.alive = false;
    left.next = right.next;
    if (right.next >= 0) links[right.next].previous = best.left;
    offer(left.previous);
    offer(best.left);
  }
  std::vector<Symbol> merged;
  for (std::int64_t i = 0; i >= 0; i = links[i].next) merged.push_back(std::move(symbols[i]));
  return merged;
}

}  // namespace platform::text
