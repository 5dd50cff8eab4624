#include <gtest/gtest.h>

#include "engine/asr/vocabulary/vocabulary_rescorer.h"

namespace corvane {
namespace vocabulary_rescorer_candidates_test {
namespace {

using Rescorer = VocabularyRescorer;
using Strings = std::vector<std::string>;

struct Found {
  std::string term;
  float similarity;
  int span;

  bool operator==(const Found&) const = default;
};

std::vector<Found> lookUp(const Rescorer& rescorer, std::string_view word, const Strings& following,
                          float minSimilarity) {
  std::vector<Found> found;
  for (const auto& match :
       rescorer.findBKTreeCandidates(word, following, std::nullopt, minSimilarity)) {
    found.push_back({match.term.text(), match.similarity, match.spanLength});
  }
  return found;
}

Rescorer rescorerOf(std::vector<CustomVocabularyTerm> terms) {
  CustomVocabularyContext vocabulary;
  vocabulary.terms = std::move(terms);
  return Rescorer(CtcKeywordSpotter(CtcModels{}, 3), vocabulary, std::nullopt, {});
}

TEST(VocabularyRescorerCandidatesTest, ScanFindsWordsCompoundsAndPhrases) {
  const Rescorer rescorer =
      rescorerOf({CustomVocabularyTerm("TensorFlow"), CustomVocabularyTerm("New York"),
                  CustomVocabularyTerm("Kafka", {}, {}, {}, {}, 0.95f)});
  EXPECT_EQ(lookUp(rescorer, "tensor", {"flow"}, 0.6f),
            (std::vector<Found>{{"TensorFlow", 1.0f, 2}, {"TensorFlow", 0.6f, 1}}));
  // A phrase term is only compared with phrases of two or more words: with no floor at all, the
  // word alone still meets only the one-word term (Kafka keeps its own floor).
  EXPECT_EQ(lookUp(rescorer, "new", {"york"}, 0.6f), (std::vector<Found>{{"New York", 1.0f, 2}}));
  EXPECT_EQ(
      lookUp(rescorer, "new", {}, 0.0f),
      (std::vector<Found>{{"TensorFlow", Rescorer::stringSimilarity("new", "tensorflow"), 1}}));
  // The term's own floor overrides the caller's.
  EXPECT_TRUE(lookUp(rescorer, "kafko", {}, 0.5f).empty());
  EXPECT_TRUE(lookUp(rescorer, "", {"flow"}, 0.0f).empty());
}

TEST(VocabularyRescorerCandidatesTest, ThreeWordCompoundsNeedSixCharacters) {
  const Rescorer rescorer =
      rescorerOf({CustomVocabularyTerm("gotoit"), CustomVocabularyTerm("abc")});
  const auto spans = [&](std::string_view word, const Strings& following) {
    std::set<std::pair<std::string, int>> result;
    for (const auto& f : lookUp(rescorer, word, following, 0.99f)) result.insert({f.term, f.span});
    return result;
  };
  EXPECT_EQ(spans("go", {"to", "it"}), (std::set<std::pair<std::string, int>>{{"gotoit", 3}}));
  EXPECT_TRUE(spans("a", {"b", "c"}).empty());
}

TEST(VocabularyRescorerCandidatesTest, TreeSearchFindsTheSameSingleWords) {
  Rescorer rescorer =
      rescorerOf({CustomVocabularyTerm("Kubernetes"), CustomVocabularyTerm("kubectl"),
                  CustomVocabularyTerm("Kubelet")});
  // At 0.6 the radius is 3 edits, which holds every term the scan accepts.
  const auto scanned = lookUp(rescorer, "kubernets", {}, 0.6f);
  rescorer.useTree(3);
  EXPECT_EQ(lookUp(rescorer, "kubernets", {}, 0.6f), scanned);
  EXPECT_EQ(scanned.size(), 2u);
  ASSERT_FALSE(scanned.empty());
  EXPECT_EQ(scanned.front(), (Found{"Kubernetes", 0.9f, 1}));
  // A floor above 1 makes the radius negative: the tree finds nothing.
  EXPECT_TRUE(lookUp(rescorer, "kubernetes", {}, 1.5f).empty());
}

TEST(VocabularyRescorerCandidatesTest, SortsBySimilarityThenLongerSpan) {
  const Rescorer rescorer =
      rescorerOf({CustomVocabularyTerm("abcdefghij"), CustomVocabularyTerm("abcdefghi")});
  // "abcdefghi": exact for the second term (1.0, span 1); "abcdefghi"+"j" exact for the first
  // (1.0, span 2), which sorts first.
  const auto found = lookUp(rescorer, "abcdefghi", {"j"}, 0.85f);
  ASSERT_GE(found.size(), 2u);
  EXPECT_EQ(found[0], (Found{"abcdefghij", 1.0f, 2}));
  EXPECT_EQ(found[1], (Found{"abcdefghi", 1.0f, 1}));
}

}  // namespace
}  // namespace vocabulary_rescorer_candidates_test
}  // namespace corvane
