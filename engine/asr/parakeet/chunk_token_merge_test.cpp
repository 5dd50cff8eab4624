#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/asr/parakeet/chunk_processor.h"
#include "engine/asr/parakeet/testing/chunk_test_audio.h"
#include "engine/asr/parakeet/testing/chunk_test_tokens.h"

namespace corvane::token_merge_cases {
namespace {

using Tokens = std::vector<ChunkToken>;
using testing::at;
using testing::idsOf;
using testing::processorOver;

// Plain ids with no vocabulary: a=1, b=2, … so the cases read as letters.
enum : int { a = 1, b, c, d, e, f, g, h, i, j, q, w, x, y, z, P, Q, l1, l2, l3, r1, r2, r3 };

class ChunkTokenMergeTest : public ::testing::Test {
 protected:
  Tokens merge(const Tokens& left, const Tokens& right,
               const std::optional<ChunkProcessor::WordBoundarySet>& boundaries = std::nullopt,
               const std::optional<ChunkProcessor::CaseVariantMap>& variants = std::nullopt) {
    return processor_.mergeChunkTokens(left, right, boundaries, variants);
  }

  ChunkProcessor processor_ = processorOver({});
};

TEST_F(ChunkTokenMergeTest, AnEmptySideGivesTheOtherUnchanged) {
  const Tokens tokens{at(a, 10), at(b, 11)};
  EXPECT_EQ(merge({}, tokens), tokens);
  EXPECT_EQ(merge(tokens, {}), tokens);
}

TEST_F(ChunkTokenMergeTest, ARightListStartingAfterTheLeftEndIsAppended) {
  const Tokens left{at(a, 10), at(b, 11)};
  const Tokens right{at(b, 12), at(c, 13)};
  EXPECT_EQ(merge(left, right), (Tokens{at(a, 10), at(b, 11), at(b, 12), at(c, 13)}));
}

TEST_F(ChunkTokenMergeTest, MatchesAnchorTheSeam) {
  struct Case {
    const char* name;
    Tokens left;
    Tokens right;
    std::vector<int> expected;
  };
  const Case cases[] = {
      // Three left-overlap tokens: one matching pair anchors.
      {"single pair anchors",
       {at(x, 100), at(a, 101), at(y, 102)},
       {at(a, 101), at(z, 103)},
       {x, a, z}},
      // Ten left-overlap tokens need a run of five; with it, the run alone decides and the tail
      // comes from the right.
      {"run of five",
       {at(a, 100), at(b, 101), at(c, 102), at(d, 103), at(e, 104), at(f, 105), at(g, 106),
        at(h, 107), at(i, 108), at(j, 109)},
       {at(a, 100), at(b, 101), at(c, 102), at(d, 103), at(e, 104), at(Q, 105), at(g, 106),
        at(h, 107)},
       {a, b, c, d, e, Q, g, h}},
      // A run of four is too short: the longest common subsequence aligns the rest as well, and
      // ties between unmatched stretches keep the left side.
      {"run of four falls back to the common subsequence",
       {at(a, 100), at(b, 101), at(c, 102), at(d, 103), at(e, 104), at(f, 105), at(g, 106),
        at(h, 107), at(i, 108), at(j, 109)},
       {at(a, 100), at(b, 101), at(c, 102), at(d, 103), at(Q, 104), at(f, 105), at(P, 106),
        at(h, 107)},
       {a, b, c, d, e, f, g, h}},
      // Equally long runs: the first found wins, and nothing of the left after the last match
      // survives when the match ends the right list.
      {"first of equal runs",
       {at(a, 100), at(b, 101), at(x, 102), at(a, 103), at(b, 104)},
       {at(a, 101), at(b, 102)},
       {a, b}},
      {"longer right stretch between matches wins",
       {at(a, 100), at(l1, 101), at(l2, 102), at(b, 103)},
       {at(a, 100), at(r1, 101), at(r2, 102), at(r3, 103), at(b, 104)},
       {a, r1, r2, r3, b}},
      {"equal stretches keep the left",
       {at(a, 100), at(l1, 101), at(l2, 102), at(l3, 103), at(b, 104)},
       {at(a, 100), at(r1, 101), at(r2, 102), at(r3, 103), at(b, 104)},
       {a, l1, l2, l3, b}},
  };
  for (const Case& c : cases) EXPECT_EQ(idsOf(merge(c.left, c.right)), c.expected) << c.name;
}

TEST_F(ChunkTokenMergeTest, TheSameTokenHalfTheOverlapApartNeverMatches) {
  const Tokens left{at(a, 100), at(b, 101), at(c, 102)};
  // Twelve frames (0.96 s) apart: a match, the right continues after it.
  EXPECT_EQ(idsOf(merge(left, {at(x, 98), at(a, 112), at(b, 113), at(y, 115)})),
            (std::vector<int>{a, b, y}));
  // Thirteen frames (1.04 s): no match, so the lists are cut at the midpoint.
  EXPECT_EQ(idsOf(merge(left, {at(x, 98), at(a, 113), at(b, 114), at(y, 115)})),
            (std::vector<int>{a, a, b, y}));
  // Exactly half the overlap apart (6 frames of a 0.96 s overlap) is not closer than half of it,
  // however 23 × 0.08 and 29 × 0.08 round in floating point.
  const ChunkProcessor narrow = processorOver({}, 0.96);
  EXPECT_EQ(idsOf(narrow.mergeChunkTokens({at(a, 23), at(b, 24), at(c, 25)},
                                          {at(x, 21), at(a, 29), at(b, 30), at(y, 31)},
                                          std::nullopt, std::nullopt)),
            (std::vector<int>{a, a, b, y}));
}

TEST_F(ChunkTokenMergeTest, CaseVariantsMatchOnlyThroughTheMap) {
  enum : int { The = 40, the = 41 };
  const Tokens left{at(x, 100), at(The, 101), at(y, 102)};
  const Tokens right{at(q, 99), at(the, 101), at(w, 104)};
  const ChunkProcessor::CaseVariantMap variants{{The, the}, {the, the}};
  EXPECT_EQ(idsOf(merge(left, right, std::nullopt, variants)), (std::vector<int>{x, The, w}));
  EXPECT_EQ(idsOf(merge(left, right)), (std::vector<int>{x, the, w}));
  EXPECT_EQ(idsOf(merge(left, right, std::nullopt, ChunkProcessor::CaseVariantMap{})),
            (std::vector<int>{x, the, w}));
}

TEST_F(ChunkTokenMergeTest, ASingleTokenInAnOverlapCutsAtTheMidpoint) {
  // The right overlap holds one token; the midpoint is frame 102.
  const Tokens left{at(a, 100), at(b, 101), at(c, 102)};
  const Tokens right{at(c, 101), at(d, 140)};
  EXPECT_EQ(merge(left, right), (Tokens{at(a, 100), at(b, 101), at(d, 140)}));
}

TEST_F(ChunkTokenMergeTest, WordBoundariesKeepWordsWhole) {
  enum : int { big = 50, dog = 51, gy = 52, go = 53, ne = 54, A = 55, bc = 56, de = 57, F = 58 };
  const ChunkProcessor::WordBoundarySet boundaries{big, dog, A, F, x};
  // The right goes on inside "dog…": the word is rebuilt from the right side.
  EXPECT_EQ(idsOf(merge({at(big, 100), at(dog, 101), at(gy, 102)},
                        {at(big, 100), at(dog, 101), at(go, 102), at(ne, 103)}, boundaries)),
            (std::vector<int>{big, dog, go, ne}));
  // The right never shows where its word began: keep the left's word, then the right's rest.
  EXPECT_EQ(idsOf(merge({at(A, 100), at(bc, 101), at(de, 102), at(F, 103)},
                        {at(bc, 101), at(de, 102), at(go, 103)}, boundaries)),
            (std::vector<int>{A, bc, de, go}));
  // Midpoint cut with no word start after the midpoint on the left: the left stays whole.
  EXPECT_EQ(
      idsOf(merge({at(A, 90), at(gy, 101), at(ne, 102)}, {at(go, 101), at(x, 140)}, boundaries)),
      (std::vector<int>{A, gy, ne, x}));
}

TEST(ChunkMonotonicTimestampsTest, LateTokensTakeTheirPredecessorsFrame) {
  const auto corrected = ChunkProcessor::enforceMonotonicTimestamps(
      {at(a, 5), at(b, 7), at(c, 6), at(d, 6), at(e, 9)});
  std::vector<int> frames;
  for (const ChunkToken& token : corrected) frames.push_back(token.timestamp);
  EXPECT_EQ(frames, (std::vector<int>{5, 7, 7, 7, 9}));
  EXPECT_EQ(ChunkProcessor::enforceMonotonicTimestamps({at(a, 5)}), (Tokens{at(a, 5)}));
}

TEST(ChunkVocabularyTablesTest, WordBoundariesAreWordStartsAndPurePunctuation) {
  EXPECT_EQ(ChunkProcessor::wordBoundaryTokenIds({}), std::nullopt);
  const ChunkProcessor::Vocabulary vocabulary{{0, "\u2581the"}, {1, " x"},     {2, "."},
                                              {3, "\u20ac"},    {4, "s"},      {5, ""},
                                              {6, "a."},        {7, "\u00bf?"}};
  EXPECT_EQ(ChunkProcessor::wordBoundaryTokenIds(vocabulary),
            (ChunkProcessor::WordBoundarySet{0, 1, 2, 3, 7}));
}

TEST(ChunkVocabularyTablesTest, CaseVariantsShareTheLowerCaseId) {
  EXPECT_EQ(ChunkProcessor::tokenIdsByLowercasedPiece({}), std::nullopt);
  EXPECT_EQ(ChunkProcessor::tokenIdsByLowercasedPiece({{1, "\u2581a"}, {2, "\u2581b"}}),
            std::nullopt);
  const ChunkProcessor::Vocabulary vocabulary{
      {2, "\u2581The"},           {5, "\u2581the"},           {4, "AB"}, {10, "Ab"},
      {7, "\u2581\u00c9t\u00e9"}, {8, "\u2581\u00e9t\u00e9"}, {9, "x"}};
  EXPECT_EQ(ChunkProcessor::tokenIdsByLowercasedPiece(vocabulary),
            (ChunkProcessor::CaseVariantMap{{2, 5}, {5, 5}, {4, 4}, {10, 4}, {7, 8}, {8, 8}}));
}

}  // namespace
}  // namespace corvane::token_merge_cases
