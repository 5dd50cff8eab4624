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
  EXPECT_EQ(StringUtils::characters("ae\u0301"), (std::vector<std::string>{"a", "\u00e9"}));
  EXPECT_TRUE(StringUtils::characters("").empty());
}

}  // namespace
}  // namespace corvane
