#include "engine/asr/streaming/sliding_window_seam_retraction.h"

#include <gtest/gtest.h>

#include <map>

namespace corvane {
namespace sliding_window_seam_retraction_test {

const std::map<int, std::string>& pieces() {
  static const std::map<int, std::string> table{
      {1, "▁good"}, {2, "▁morning"}, {3, "▁everyone"}, {4, "▁hello"}, {5, "▁world"}, {6, "."},
      {7, "▁wor"},  {8, "ld"},       {9, "▁cooper"},   {10, "▁i"},    {11, "▁use"}};
  return table;
}

// The manager's text assembly: pieces joined, "▁" read as a space, trimmed.
std::string textOf(std::span<const int> ids) {
  std::string text;
  for (const int id : ids) text += pieces().at(id);
  std::string spaced;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, "▁") == 0) {
      spaced += ' ';
      i += 3;
    } else {
      spaced += text[i++];
    }
  }
  const auto first = spaced.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return spaced.substr(first, spaced.find_last_not_of(' ') - first + 1);
}

struct Case {
  const char* name;
  std::vector<int> tokens;
  int dropCount;
  std::optional<std::string> lastRenderedWord;
  std::string volatileText;
  std::string confirmedText;
  std::vector<int> keptTokens;
  std::string expectedVolatile;
  std::string expectedConfirmed;
};

TEST(SlidingWindowSeamRetractionTest, TakesOffExactlyWhatWasWithdrawn) {
  const Case cases[] = {
      {"nothing withdrawn", {1, 2}, 0, {}, "good morning", "", {1, 2}, "good morning", ""},
      {"a whole word with its space",
       {1, 2, 3},
       1,
       {},
       "good morning everyone",
       "",
       {1, 2},
       "good morning",
       ""},
      {"the only word so far", {4}, 1, {}, "hello", "", {}, "", ""},
      {"more than was kept", {4, 5}, 5, {}, "x hello world", "", {}, "x", ""},
      {"a punctuation mark", {4, 5, 6}, 1, "world.", "hello world.", "", {4, 5}, "hello world", ""},
      {"a piece inside a word", {4, 7, 8}, 1, "world", "hello world", "", {4, 7}, "hello wor", ""},
      {"a word rescoring rendered differently",
       {10, 11, 9},
       1,
       "Kubernetes",
       "i use Kubernetes",
       "",
       {10, 11},
       "i use",
       ""},
      {"from the confirmed text", {1, 2}, 1, {}, "", "good morning", {1}, "", "good"},
      {"a piece that matches neither",
       {4, 5, 6},
       1,
       "world.",
       "hello world",
       "",
       {4, 5},
       "hello world",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> tokens = c.tokens;
    std::vector<int> frames(tokens.size());
    std::string volatileText = c.volatileText;
    std::string confirmedText = c.confirmedText;
    retractSeamTokens(tokens, frames, c.dropCount, textOf, c.lastRenderedWord, volatileText,
                      confirmedText);
    EXPECT_EQ(tokens, c.keptTokens);
    EXPECT_EQ(frames.size(), c.keptTokens.size());
    EXPECT_EQ(volatileText, c.expectedVolatile);
    EXPECT_EQ(confirmedText, c.expectedConfirmed);
  }
}

TEST(SlidingWindowSeamRetractionTest, FewerFramesThanTokensLoseOnlyWhatTheyHave) {
  std::vector<int> tokens{1, 2, 3};
  std::vector<int> frames{7};
  std::string volatileText = "good morning everyone";
  std::string confirmedText;
  retractSeamTokens(tokens, frames, 2, textOf, std::nullopt, volatileText, confirmedText);
  EXPECT_EQ(tokens, std::vector<int>{1});
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(volatileText, "good");
}

}  // namespace sliding_window_seam_retraction_test
}  // namespace corvane
