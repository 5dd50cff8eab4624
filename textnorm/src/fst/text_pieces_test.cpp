#include "textnorm/src/fst/text_pieces.h"

#include <gtest/gtest.h>

namespace textnorm {
namespace text_pieces_test {

std::vector<std::string> textsOf(const std::vector<TextPiece>& pieces) {
  std::vector<std::string> texts;
  for (const auto& piece : pieces) {
    texts.emplace_back(piece.text);
    if (piece.spacedFromPrevious) texts.back().insert(0, "|");
  }
  return texts;
}

TEST(CutIntoPieces, CutsAtSentenceEndsElseWhitespaceElseCharacters) {
  using Texts = std::vector<std::string>;
  const struct {
    const char* what;
    std::string text;
    std::size_t maxBytes;
    Texts expected;  // "|" marks a piece parted from the one before by whitespace
  } cases[] = {
      {"text that fits", "One. Two.", 20, {"One. Two."}},
      {"the last sentence end that fits",
       "One. Two. Three four",
       12,
       {"One. Two.", "| Three four"}},
      {"a stop written without spaces", "我有。你有。他有", 18, {"我有。你有。", "他有"}},
      {"whitespace without a sentence end", "one two three", 10, {"one two", "| three"}},
      {"a character boundary in a word", "aaaa\u00E9\u00E9", 5, {"aaaa", "\u00E9\u00E9"}},
  };
  for (const auto& [what, text, maxBytes, expected] : cases) {
    EXPECT_EQ(textsOf(cutIntoPieces(text, maxBytes)), expected) << what;
  }
}

}  // namespace text_pieces_test
}  // namespace textnorm
