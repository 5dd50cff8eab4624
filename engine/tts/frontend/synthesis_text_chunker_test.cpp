#include "engine/tts/frontend/synthesis_text_chunker.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/text/characters.h"

namespace corvane {
namespace synthesis_text_chunker_test {

using Chunks = std::vector<std::string>;

TEST(SynthesisTextChunkerTest, CutsAfterTheLastWhitespaceOrBreakOfEachWindow) {
  struct Case {
    std::string text;
    int maximum;
    Chunks expected;
  };
  const std::vector<Case> cases{
      {"One two three four", 10, {"One two", "three four"}},
      {"Hi. There", 5, {"Hi.", "There"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"Hello, world again", 12, {"Hello,", "world again"}},
      // The comma opens the second window, where it is no cut point.
      {"Hello, world", 5, {"Hello", ",", "world"}},
      {"   \n\t ", 3, {}},
      {"   ", 10, {}},
      {"", 10, {}},
      {"  short text \n", 20, {"short text"}},
      {"Wait… what—really", 6, {"Wait…", "what—", "really"}},
      {"  leading spaces here", 8, {"leading", "spaces", "here"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chunkText(c.text, c.maximum, defaultChunkBreakCharacters(), false), c.expected)
        << c.text;
  }
}

TEST(SynthesisTextChunkerTest, ScalarCountingMaySplitACharacter) {
  const std::string text =
      "ae\xCC\x81"
      "bc";  // a, e + combining acute, b, c
  EXPECT_EQ(chunkText(text, 2, defaultChunkBreakCharacters(), true), (Chunks{"ae",
                                                                             "\xCC\x81"
                                                                             "b",
                                                                             "c"}));
  EXPECT_EQ(chunkText(text, 2, defaultChunkBreakCharacters(), false), (Chunks{"ae\xCC\x81", "bc"}));
}

TEST(SynthesisTextChunkerTest, CallerBreakCharactersReplaceTheDefaults) {
  EXPECT_EQ(chunkText("ab|cdef", 4, {"|"}, false), (Chunks{"ab|", "cdef"}));
  EXPECT_EQ(chunkText("ab,cdef", 4, {"|"}, false), (Chunks{"ab,c", "def"}));
}

TEST(SynthesisTextChunkerTest, AMaximumBelowOneIsRefused) {
  EXPECT_THROW(chunkText("abc", 0, defaultChunkBreakCharacters(), false), std::invalid_argument);
  EXPECT_THROW(chunkText("", -3, defaultChunkBreakCharacters(), true), std::invalid_argument);
}

// Random texts of words, punctuation, spaces and multi-scalar characters: every chunk is
// trimmed, non-empty and within the maximum, and the chunks in order hold every non-space
// character of the text exactly once.
TEST(SynthesisTextChunkerTest, RandomTextsAreCoveredInOrderWithinTheMaximum) {
  const std::vector<std::string> pieces{"a", "b", "Z", " ",         "  ", "\n", ",", ".",
                                        "…", "—", "é", "e\xCC\x81", "ʒ",  "\t", "!", "x"};
  std::mt19937 random(20261217);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int length = std::uniform_int_distribution<int>(0, 80)(random);
    for (int i = 0; i < length; ++i) {
      text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    }
    const int maximum = std::uniform_int_distribution<int>(1, 12)(random);
    const bool countsScalars = round % 2 == 1;
    const Chunks chunks = chunkText(text, maximum, defaultChunkBreakCharacters(), countsScalars);

    std::string joined;
    for (const std::string& chunk : chunks) {
      ASSERT_FALSE(chunk.empty()) << text;
      EXPECT_EQ(platform::text::trimmingWhitespace(chunk), chunk) << text;
      const std::size_t units =
          countsScalars
              ? static_cast<std::size_t>(std::count_if(chunk.begin(), chunk.end(),
                                                       [](char c) { return (c & 0xC0) != 0x80; }))
              : platform::text::characterCount(chunk);
      EXPECT_LE(units, static_cast<std::size_t>(maximum)) << text;
      joined += chunk;
    }
    std::string nonSpace;
    for (const std::string_view character : platform::text::graphemes(text)) {
      if (!platform::text::isWhitespace(character)) nonSpace += character;
    }
    std::string joinedNonSpace;
    for (const std::string_view character : platform::text::graphemes(joined)) {
      if (!platform::text::isWhitespace(character)) joinedNonSpace += character;
    }
    EXPECT_EQ(joinedNonSpace, nonSpace) << text;
  }
}

}  // namespace synthesis_text_chunker_test
}  // namespace corvane
