#include "engine/foundation/string_utils.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(LevenshteinDistanceTest, Texts) {
  struct Case {
    std::string a;
    std::string b;
    std::size_t distance;
  };
  const std::vector<Case> cases{
      {"flaw", "lawn", 2},
      {"", "abc", 3},
      {"abc", "", 3},
      {"same", "same", 0},
      {"kitten", "sitting", 3},
      {"ab", "ba", 2},  // no transposition
      {"cafe\u0301", "caf\u00e9", 0},
      {"e\u0301", "x", 1},
      {"\U0001F44D\U0001F3FD", "\U0001F44D", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringUtils::levenshteinDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
  }
}

TEST(LevenshteinDistanceTest, AnyEquatableElements) {
  const std::vector<int> a{1, 2, 3, 4};
  const std::vector<int> b{1, 3, 4, 5};
  EXPECT_EQ(StringUtils::levenshteinDistance(a, b), 2u);
  const std::vector<std::string> words{"the", "cat"};
  const std::vector<std::string> other{"the", "hat"};
  EXPECT_EQ(StringUtils::levenshteinDistance(words, other), 1u);
}

TEST(LevenshteinDistanceTest, CharactersAreGraphemeClusters) {
  struct Case {
    std::string text;
    std::vector<std::string> characters;
  };
  const std::vector<Case> cases{
      {"ae\u0301", {"a", "\u00e9"}},
      {"", {}},
      {"a b.", {"a", " ", "b", "."}},
      // CR LF is one character, a lone CR or LF is one of its own.
      {"a\r\nb\n\r", {"a", "\r\n", "b", "\n", "\r"}},
      {"x\r", {"x", "\r"}},
      {"\U0001F44D\U0001F3FDa\r\n", {"\U0001F44D\U0001F3FD", "a", "\r\n"}},
  };
  for (const Case& c : cases) EXPECT_EQ(StringUtils::characters(c.text), c.characters) << c.text;
}

}  // namespace
}  // namespace corvane
