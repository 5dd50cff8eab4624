#include "engine/asr/vocabulary/bk_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/foundation/string_utils.h"

namespace corvane {
namespace bk_tree_test {
namespace {

std::vector<CustomVocabularyTerm> termsOf(const std::vector<std::string>& texts) {
  std::vector<CustomVocabularyTerm> terms;
  for (const std::string& text : texts) terms.emplace_back(text);
  return terms;
}

TEST(BKTreeTest, FindsTermsWithinTheDistance) {
  const BKTree tree(termsOf({"Kubernetes", "kubectl", "Kubelet"}));
  EXPECT_EQ(tree.termCount(), 3);
  EXPECT_EQ(
      tree.search("kubernets", 2),
      (std::vector<BKTree::SearchResult>{{CustomVocabularyTerm("Kubernetes"), "kubernetes", 1}}));
  EXPECT_TRUE(tree.search("kubernets", -1).empty());
}

TEST(BKTreeTest, DuplicatesAreBothFound) {
  const BKTree tree(termsOf({"Kafka", "kafka"}));
  const auto results = tree.search("KAFKA", 0);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].term.text(), "Kafka");
  EXPECT_EQ(results[1].term.text(), "kafka");
}

TEST(BKTreeTest, EmptyVocabularyFindsNothing) {
  const BKTree tree({});
  EXPECT_TRUE(tree.isEmpty());
  EXPECT_TRUE(tree.search("anything", 10).empty());
}

TEST(BKTreeTest, SearchEqualsABruteForceScan) {
  std::mt19937 random(5);
  const std::string letters = "abcdé";
  const auto randomWord = [&] {
    std::string word;
    const int length = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < length; ++i) {
      const std::size_t pick = random() % 5;
      word += pick == 4 ? std::string("É") : std::string(1, letters[pick]);
    }
    return word;
  };
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<std::string> texts;
    for (int i = 0; i < 60; ++i) texts.push_back(randomWord());
    const BKTree tree(termsOf(texts));
    for (int q = 0; q < 20; ++q) {
      const std::string query = randomWord();
      const int radius = static_cast<int>(random() % 4);
      std::vector<std::string> expected;
      for (const std::string& text : texts) {
        const CustomVocabularyTerm term(text);
        const auto d = StringUtils::levenshteinDistance(
            CustomVocabularyTerm(query).textLowercased(), term.textLowercased());
        if (static_cast<int>(d) <= radius) expected.push_back(text);
      }
      std::vector<std::string> found;
      for (const auto& result : tree.search(query, radius)) found.push_back(result.term.text());
      std::sort(expected.begin(), expected.end());
      std::sort(found.begin(), found.end());
      EXPECT_EQ(found, expected) << query << " within " << radius;
    }
  }
}

}  // namespace
}  // namespace bk_tree_test
}  // namespace corvane
