#include "platform/text/bpe_merge.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace platform::text {
namespace {

using Symbols = std::vector<std::string>;
using Ranks = std::map<std::pair<std::string, std::string>, std::int64_t>;

Symbols merged(Symbols symbols, const Ranks& ranks, BpeMergeScope scope) {
  const auto rankOf = [&](const std::string& left,
                          const std::string& right) -> std::optional<std::int64_t> {
    const auto found = ranks.find({left, right});
    if (found == ranks.end()) return std::nullopt;
    return found->second;
  };
  const auto join = [](const std::string& left, const std::string& right) { return left + right; };
  return mergeBytePairs(std::move(symbols), rankOf, join, scope);
}

TEST(BpeMergeTest, JoinsByRankInEitherScope) {
  struct Case {
    const char* name;
    Symbols symbols;
    Ranks ranks;
    Symbols expected;
  };
  const Case cases[] = {
      {"nothing to join", {}, {{{"a", "b"}, 0}}, {}},
      {"one symbol", {"a"}, {{{"a", "b"}, 0}}, {"a"}},
      {"no pair has a rank", {"a", "b", "c"}, {{{"c", "a"}, 0}}, {"a", "b", "c"}},
      {"lowest rank first", {"a", "b", "c"}, {{{"a", "b"}, 1}, {{"b", "c"}, 0}}, {"a", "bc"}},
      {"leftmost on equal ranks", {"x", "y", "z"}, {{{"x", "y"}, 2}, {{"y", "z"}, 2}}, {"xy", "z"}},
      {"joins build on joins",
       {"h", "e", "l", "l", "o"},
       {{{"l", "l"}, 0}, {{"h", "e"}, 1}, {{"he", "ll"}, 2}, {{"hell", "o"}, 3}},
       {"hello"}},
      {"overlapping occurrences join from the left",
       {"a", "a", "a"},
       {{{"a", "a"}, 0}},
       {"aa", "a"}},
  };
  for (const BpeMergeScope scope : {BpeMergeScope::leftmostPair, BpeMergeScope::everyOccurrence}) {
    for (const Case& c : cases) {
      EXPECT_EQ(merged(c.symbols, c.ranks, scope), c.expected)
          << c.name << (scope == BpeMergeScope::leftmostPair ? " (leftmost)" : " (every)");
    }
  }
}

// A join that makes a pair of lower rank than the one just joined: the leftmost-pair loop takes
// it at once, the every-occurrence loop first joins the other occurrences of the chosen pair.
TEST(BpeMergeTest, ScopesDifferWhenAJoinMakesALowerRankedPair) {
  const Ranks ranks{{{"a", "b"}, 5}, {{"ab", "a"}, 1}};
  const Symbols symbols{"a", "b", "a", "b"};
  EXPECT_EQ(merged(symbols, ranks, BpeMergeScope::leftmostPair), (Symbols{"aba", "b"}));
  EXPECT_EQ(merged(symbols, ranks, BpeMergeScope::everyOccurrence), (Symbols{"ab", "ab"}));
}

// A long run exercises the queue's stale candidates: every join retires offers on both sides.
TEST(BpeMergeTest, LongRunJoinsPairwiseUpward) {
  const Ranks ranks{{{"a", "a"}, 0}, {{"aa", "aa"}, 1}, {{"aaaa", "aaaa"}, 2}};
  const Symbols symbols(16, "a");
  for (const BpeMergeScope scope : {BpeMergeScope::leftmostPair, BpeMergeScope::everyOccurrence}) {
    EXPECT_EQ(merged(symbols, ranks, scope), (Symbols{"aaaaaaaa", "aaaaaaaa"}));
  }
}

}  // namespace
}  // namespace platform::text
