#include "engine/asr/parakeet/window_seam.h"

#include <gtest/gtest.h>

namespace corvane::WindowSeam {
namespace {

using Pieces = std::vector<std::string>;

const std::string W = "\u2581";

TEST(WindowSeamTest, PieceRules) {
  EXPECT_TRUE(isWordStartPiece(W + "the"));
  EXPECT_TRUE(isWordStartPiece(" the"));
  EXPECT_FALSE(isWordStartPiece("the"));
  EXPECT_EQ(core(W + " ok\t"), "ok");
  EXPECT_TRUE(isPunctuationOnlyPiece(W + "\u00bf"));
  EXPECT_FALSE(isPunctuationOnlyPiece(W));
  EXPECT_FALSE(containsNonPunctuation(""));
  EXPECT_TRUE(containsNonPunctuation(".a"));

  // "▁don ’ t ▁go": the joiner glues the pieces around it into one word.
  const Pieces pieces{W + "don", "\u2019", "t", W + "go", ",", W + "-", "x"};
  EXPECT_TRUE(startsNewWord(pieces, 0));
  EXPECT_EQ(wordEndIndex(pieces, 0), 3u);
  EXPECT_EQ(normalizedWordText(std::span(pieces).first(3)), "don't");
  EXPECT_EQ(wordEndIndex(pieces, 3), 4u) << "a comma ends the word";
  EXPECT_TRUE(startsNewWord(pieces, 5)) << "a word-start joiner before a word piece";
  EXPECT_FALSE(startsNewWord(Pieces{W + ".", "x"}, 0));
  EXPECT_TRUE(startsNewWord(Pieces{W}, 0)) << "a bare mark starts a word";

  EXPECT_EQ(normalizedWordText(Pieces{W + "Hello", "!"}), "hello");
  EXPECT_EQ(firstWordPieces(Pieces{"lo", ",", W + "big", "ger", W + "x"}),
            (Pieces{W + "big", "ger"}));
  EXPECT_TRUE(firstWordPieces(Pieces{"lo", ","}).empty());
  EXPECT_EQ(lastWordStartIndex(Pieces{W + "a", "b", W + "c", "d"}), 2u);
  EXPECT_EQ(lastWordStartIndex(Pieces{W + "a", "b"}), std::nullopt);

  const std::vector<int> frames{10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(wordsWithFrames(pieces, frames, 4),
            (std::vector<WordAtFrame>{{"don't", 10}, {"go", 13}}));
  EXPECT_EQ(wordsWithFrames(pieces, frames, 2), (std::vector<WordAtFrame>{{"don", 10}}));
}

struct WordSeamCase {
  const char* name;
  Pieces previousPieces;
  std::vector<int> previousFrames;
  int anchor;
  Pieces currentPieces;
  std::vector<int> currentFrames;
  Pieces suppressedPieces;
  std::vector<int> suppressedFrames;
  WordSeamResolution expected;
};

class ResolveWordSeamTest : public ::testing::TestWithParam<WordSeamCase> {};

// Token ids are the piece positions: previous i → 100 + i; current j → the id of the previous
// piece with the same text, else 200 + j.
TEST_P(ResolveWordSeamTest, Resolves) {
  const WordSeamCase& c = GetParam();
  std::vector<int> previous;
  for (std::size_t i = 0; i < c.previousPieces.size(); ++i) previous.push_back(100 + int(i));
  std::vector<int> current;
  for (std::size_t j = 0; j < c.currentPieces.size(); ++j) {
    const auto same =
        std::find(c.previousPieces.begin(), c.previousPieces.end(), c.currentPieces[j]);
    current.push_back(same != c.previousPieces.end() ? 100 + int(same - c.previousPieces.begin())
                                                     : 200 + int(j));
  }
  const WordSeamResolution result = resolveWordSeam({
      .previousTokens = previous,
      .previousFrames = c.previousFrames,
      .previousPieces = c.previousPieces,
      .anchorIndex = c.anchor,
      .currentTokens = current,
      .currentFrames = c.currentFrames,
      .currentPieces = c.currentPieces,
      .suppressedPieces = c.suppressedPieces,
      .suppressedFrames = c.suppressedFrames,
  });
  EXPECT_EQ(result, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResolveWordSeamTest,
                         ::testing::Values(WordSeamCase{"CutWordIsWithdrawn",
                                                        {W + "hello", W + "wor"},
                                                        {100, 110},
                                                        1,
                                                        {W + "world", W + "and", W + "more"},
                                                        {111, 150, 200},
                                                        {},
                                                        {},
                                                        {1, 0}},
                                           WordSeamCase{"RepeatedTailWordIsDropped",
                                                        {W + "hello", W + "there"},
                                                        {100, 110},
                                                        1,
                                                        {W + "there", W + "friend"},
                                                        {118, 130},
                                                        {},
                                                        {},
                                                        {0, 1}},
                                           WordSeamCase{
                                               "RepeatedTailWordTakesTheFollowingPunctuation",
                                               {W + "hello", W + "there", "."},
                                               {100, 110, 111},
                                               1,
                                               {W + "there", ".", W + "friend"},
                                               {118, 119, 130},
                                               {},
                                               {},
                                               {0, 2}},
                                           WordSeamCase{"SuppressedCopyOfTheTailKeepsTheNewWord",
                                                        {W + "hello", W + "there"},
                                                        {100, 110},
                                                        1,
                                                        {W + "there", W + "friend"},
                                                        {118, 130},
                                                        {W + "there"},
                                                        {109},
                                                        {0, 0}},
                                           WordSeamCase{"ContinuationPiecesOfACutWordAreSkipped",
                                                        {W + "hello", W + "there"},
                                                        {100, 110},
                                                        1,
                                                        {"ing", W + "there", W + "friend"},
                                                        {105, 111, 130},
                                                        {},
                                                        {},
                                                        {0, 2}},
                                           WordSeamCase{"AnchorAtZeroDoesNotApply",
                                                        {W + "hello", W + "wor"},
                                                        {100, 110},
                                                        0,
                                                        {W + "world"},
                                                        {111},
                                                        {},
                                                        {},
                                                        {0, 0}},
                                           WordSeamCase{"AnchorAtTheEndDoesNotApply",
                                                        {W + "hello", W + "wor"},
                                                        {100, 110},
                                                        2,
                                                        {W + "world"},
                                                        {111},
                                                        {},
                                                        {},
                                                        {0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<TimedToken> tokens(std::vector<int> ids, std::vector<int> frames) {
  return timedTokens(ids, std::span<const int>(frames));
}

TEST(WindowSeamTest, TokenMatchingAndRunSearches) {
  EXPECT_TRUE(timedTokensMatch({5, -1}, {5, 900}, 10)) << "a frame of -1 matches any frame";
  EXPECT_FALSE(timedTokensMatch({5, 100}, {5, 111}, 10));
  EXPECT_FALSE(timedTokensMatch({5, 100}, {6, 100}, 10));
  EXPECT_EQ(timedTokens(std::vector{1, 2}, std::span<const int>(std::vector{7})),
            (std::vector<TimedToken>{{1, -1}, {2, -1}}));

  const TokenMatch match = [](const TimedToken& a, const TimedToken& b) {
    return timedTokensMatch(a, b, 10);
  };
  EXPECT_EQ(findExactSuffixPrefixOverlap(tokens({5, 6, 7, 8}, {1, 2, 3, 4}),
                                         tokens({7, 8, 9}, {3, 4, 5}), 12, match),
            2);
  EXPECT_EQ(findExactSuffixPrefixOverlap(tokens({5, 8}, {1, 2}), tokens({8, 9}, {2, 3}), 12, match),
            std::nullopt)
      << "one repeated token is not a run";
  const auto previous = tokens({1, 2, 3, 4, 5}, {1, 2, 3, 4, 5});
  const auto current = tokens({9, 3, 4, 6}, {2, 3, 4, 6});
  EXPECT_EQ(findExactSuffixPrefixOverlap(previous, current, 12, match), std::nullopt);
  EXPECT_EQ(findDuplicateTokenSequence(previous, current, 5, 20, match),
            (DuplicateSequence{2, 1, 2}));
  EXPECT_EQ(findDuplicateTokenSequence(previous, current, 5, 1, match), std::nullopt)
      << "the run must start before the bound";
  EXPECT_EQ(findDuplicateTokenSequence(previous, current, 5, -1, match), std::nullopt);
}

}  // namespace
}  // namespace corvane::WindowSeam
