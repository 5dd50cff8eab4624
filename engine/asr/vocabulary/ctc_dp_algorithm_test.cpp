#include "engine/asr/vocabulary/ctc_dp_algorithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>

namespace corvane {
namespace ctc_dp_algorithm_test {
namespace {

using namespace CtcDPAlgorithm;
using Occurrences = std::vector<KeywordOccurrence>;

constexpr float unreachableScore = impossible / 2;

// The best score of any CTC path over frames [start, t) that begins with the first keyword symbol
// and ends on keyword symbol l or the blank after it, by exhaustive search.
class BruteForceAligner {
 public:
  BruteForceAligner(const LogProbRows& rows, std::vector<int> keyword, int blank)
      : rows_(rows), blank_(blank) {
    symbols_.push_back(blankSymbol);
    for (int id : keyword) {
      symbols_.push_back(id);
      symbols_.push_back(blankSymbol);
    }
  }

  // -infinity when no path exists.
  double best(std::size_t t, std::size_t l) const {
    double best = -INFINITY;
    for (std::size_t start = 0; start < t; ++start) {
      best = std::max(best, extend(start, t, 1, emission(start, 1), l));
    }
    return best;
  }

 private:
  static constexpr int blankSymbol = -1000;

  double emission(std::size_t frame, std::size_t state) const {
    const std::vector<float>& row = rows_[frame];
    const int symbol = symbols_[state];
    if (symbol == wildcard) return 0;
    if (symbol == blankSymbol) {
      return blank_ >= 0 && static_cast<std::size_t>(blank_) < row.size() ? row[blank_] : 0.0;
    }
    return symbol >= 0 && static_cast<std::size_t>(symbol) < row.size() ? row[symbol] : -INFINITY;
  }

  // Frames [frame, t) with `frame` already emitted in `state`.
  double extend(std::size_t frame, std::size_t t, std::size_t state, double score,
                std::size_t l) const {
    if (frame + 1 == t) return state == 2 * l - 1 || state == 2 * l ? score : -INFINITY;
    double best = -INFINITY;
    for (std::size_t next = state; next <= state + 2 && next < symbols_.size(); ++next) {
      if (next == state + 2) {
        const int here = symbols_[next];
        const int before = symbols_[state];
        if (here == blankSymbol || (here == wildcard && before == wildcard) ||
            (here != wildcard && here == before)) {
          continue;
        }
      }
      best = std::max(best, extend(frame + 1, t, next, score + emission(frame + 1, next), l));
    }
    return best;
  }

  const LogProbRows& rows_;
  int blank_;
  std::vector<int> symbols_;
};

TEST(CtcDPAlgorithmTest, TablesEqualAnExhaustiveSearchOverAllPaths) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> logProb(-8, 0);
  const int ids[] = {0, 1, 2, -1, 0, 1, 7};  // repeats likely, a wildcard, an id outside the rows
  for (int trial = 0; trial < 300; ++trial) {
    const std::size_t frames = 1 + random() % 6;
    const std::size_t n = 1 + random() % 3;
    const int blank = random() % 4 == 0 ? -1 : 3;
    LogProbRows rows(frames, std::vector<float>(4));
    for (auto& row : rows) {
      for (float& x : row) x = logProb(random);
    }
    std::vector<int> keyword(n);
    for (int& id : keyword) id = ids[random() % std::size(ids)];
    const AlignmentTables tables = alignmentTables(rows, keyword, blank);
    const BruteForceAligner reference(rows, keyword, blank);
    for (std::size_t t = 0; t <= frames; ++t) {
      EXPECT_EQ(tables.score(t, 0), 0);
      for (std::size_t l = 1; l <= n; ++l) {
        const double expected = reference.best(t, l);
        if (std::isinf(expected)) {
          EXPECT_LE(tables.score(t, l), unreachableScore) << trial << " t=" << t << " l=" << l;
        } else {
          EXPECT_NEAR(tables.score(t, l), expected, 1e-3) << trial << " t=" << t << " l=" << l;
        }
      }
    }
  }
}

TEST(CtcDPAlgorithmTest, OneTokenEndsOnTheFinalBlank) {
  // Blank is id 2, the keyword token id 0.
  const LogProbRows rows = {{-10, -10, 0}, {0, -10, -10}, {0, -10, -10}, {-10, -10, 0}};
  const int keyword[] = {0};
  EXPECT_EQ(findKeywordOccurrences(rows, keyword, true, 2, -1), (Occurrences{{0, 1, 3}}));
}

TEST(CtcDPAlgorithmTest, RepeatedTokensNeedABlankBetween) {
  const int keyword[] = {0, 0};
  const LogProbRows direct = {{0, -10, -10}, {0, -10, -10}};
  EXPECT_LE(alignmentTables(direct, keyword, 2).score(2, 2), unreachableScore);
  const LogProbRows separated = {{0, -10, -10}, {-10, -10, 0}, {0, -10, -10}};
  EXPECT_EQ(alignmentTables(separated, keyword, 2).score(3, 2), 0);
}

TEST(CtcDPAlgorithmTest, WildcardAbsorbsFramesAndIsNotCounted) {
  // t = 0, u = 1, blank = 3; the middle frames favour id 2, which the wildcard absorbs.
  const LogProbRows rows = {{0, -9, -9, -9}, {-9, -9, 0, -9}, {-9, -9, 0, -9}, {-9, -2, -9, -9}};
  const int keyword[] = {0, -1, 1};
  EXPECT_EQ(nonWildcardCount(keyword), 2);
  EXPECT_EQ(findKeywordOccurrences(rows, keyword, true, 3, -5), (Occurrences{{-1, 0, 4}}));
}

TEST(CtcDPAlgorithmTest, KeywordOfOnlyAWildcard) {
  const LogProbRows rows = {{-1, -0.5f}, {-2, -0.1f}, {-3, -0.2f}};
  const int keyword[] = {-1};
  const AlignmentTables tables = alignmentTables(rows, keyword, 1);
  for (std::size_t t = 1; t <= 3; ++t) EXPECT_EQ(tables.score(t, 1), 0);
  EXPECT_EQ(findKeywordOccurrences(rows, keyword, true, 1, 0), (Occurrences{{0, 0, 3}}));
}

TEST(CtcDPAlgorithmTest, FindsNothingWhereNothingFits) {
  const LogProbRows three = {{0, 0}, {0, 0}, {0, 0}};
  const int four[] = {0, 0, 0, 0};
  EXPECT_TRUE(findKeywordOccurrences(three, four, true, 1, -100).empty());
  EXPECT_TRUE(findKeywordOccurrences({}, std::vector<int>{0}, true, 1, -100).empty());
  EXPECT_TRUE(findKeywordOccurrences(three, std::vector<int>{}, true, 1, -100).empty());
  // Below the threshold, even the best row is dropped.
  EXPECT_TRUE(findKeywordOccurrences({{-9, -100}}, std::vector<int>{0}, true, 1, -5).empty());
}

TEST(CtcDPAlgorithmTest, PeaksAreTakenAtTheLastRowOfAPlateau) {
  const LogProbRows rows = {{-9, -100}, {-5, -100}, {-5, -100}, {-7, -100}};
  const int keyword[] = {0};
  EXPECT_EQ(findKeywordOccurrences(rows, keyword, false, 1, -6), (Occurrences{{-5, 2, 3}}));
}

TEST(CtcDPAlgorithmTest, MergesOverlappingOccurrences) {
  struct Case {
    Occurrences found;
    Occurrences expected;
  };
  const Case cases[] = {
      {{{-4, 10, 20}, {-3, 18, 25}}, {{-3, 18, 25}}},
      {{{-3, 10, 20}, {-4, 20, 30}}, {{-3, 10, 30}}},
      {{{-3, 10, 20}, {-4, 21, 30}}, {{-3, 10, 20}, {-4, 21, 30}}},
      {{{-4, 21, 30}, {-3, 10, 20}}, {{-3, 10, 20}, {-4, 21, 30}}},  // sorted by start first
      {{{-3, 10, 20}, {-3, 15, 18}}, {{-3, 10, 20}}},                // a tie keeps the first
  };
  for (const Case& c : cases) EXPECT_EQ(mergeOverlappingOccurrences(c.found), c.expected);
}

TEST(CtcDPAlgorithmTest, NegativeBlankIdMakesBlanksFree) {
  // The blank column holds -50, but a negative blank id never reads it.
  const LogProbRows rows = {{0, -9, -50}, {-9, -9, -50}, {-9, 0, -50}};
  const int keyword[] = {0, 1};
  EXPECT_EQ(alignmentTables(rows, keyword, -1).score(3, 2), 0);
}

}  // namespace
}  // namespace ctc_dp_algorithm_test
}  // namespace corvane
