#include <gtest/gtest.h>

#include "engine/asr/vocabulary/vocabulary_rescorer.h"

namespace corvane {
namespace vocabulary_rescorer_text_test {
namespace {

using Rescorer = VocabularyRescorer;
using Range = Rescorer::IndexRange;
using Ranges = std::vector<std::optional<Range>>;
using Strings = std::vector<std::string>;

TEST(VocabularyRescorerTextTest, NormalizesForMatching) {
  const std::pair<std::string, std::string> cases[] = {
      {"Hello,  World!", "hello world"},
      {"  Rock-'n'-Roll\t", "rock-'n'-roll"},
      {"e.g.", "eg"},
      {"foo, bar", "foo bar"},
      {"Ünïcödé", "ünïcödé"},
      {"?!.,", ""},
      {"a\u00A0b\r\nc", "ab c"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(Rescorer::normalizeForMatching(text), expected) << text;
  }
}

TEST(VocabularyRescorerTextTest, StringSimilarity) {
  EXPECT_FLOAT_EQ(Rescorer::stringSimilarity("flaw", "lawn"), 0.5f);
  EXPECT_FLOAT_EQ(Rescorer::stringSimilarity("ABC", "abc"), 1.0f);
  EXPECT_FLOAT_EQ(Rescorer::stringSimilarity("", "abc"), 0.0f);
  EXPECT_FLOAT_EQ(Rescorer::stringSimilarity("", ""), 1.0f);
  EXPECT_FLOAT_EQ(Rescorer::stringSimilarity("café", "cafe"), 0.75f);
  // Characters, not bytes: a composed and a decomposed accent are one and the same character,
  // and CR LF is one character.
  EXPECT_FLOAT_EQ(Rescorer::stringSimilarity("Cafe\u0301", "CAF\u00C9"), 1.0f);
  EXPECT_FLOAT_EQ(Rescorer::stringSimilarity("a\r\nb", "a\nb"), 2.0f / 3.0f);
}

TEST(VocabularyRescorerTextTest, NormalizedFormsOfTermsAndVocabulary) {
  const Strings aliases = {"kubernetes", "k8s"};
  EXPECT_EQ(
      Rescorer::normalizedForms("Kubernetes", aliases),
      (std::vector<Rescorer::NormalizedForm>{{"kubernetes", 1, std::nullopt}, {"k8s", 1, "k8s"}}));
  CustomVocabularyContext vocabulary;
  vocabulary.terms = {CustomVocabularyTerm("New York", {}, Strings{"NYC"}),
                      CustomVocabularyTerm("new york", {}, Strings{"big apple"}),
                      CustomVocabularyTerm("!!")};
  const Rescorer rescorer(CtcKeywordSpotter(CtcModels{}, 3), vocabulary, std::nullopt, {});
  EXPECT_EQ(rescorer.termNormalizedForms(vocabulary.terms[1]),
            (std::vector<Rescorer::NormalizedForm>{
                {"new york", 2, std::nullopt}, {"nyc", 1, "NYC"}, {"big apple", 2, "big apple"}}));
  EXPECT_EQ(rescorer.vocabularyNormalizedForms(),
            (std::set<std::string>{"new york", "nyc", "big apple"}));
}

TEST(VocabularyRescorerTextTest, AlignsWordsToTheText) {
  struct Case {
    const char* name;
    std::string text;
    Strings words;
    Ranges expected;
  };
  const Case cases[] = {
      {"punctuation between", "Hello, world!", {"Hello", "world"}, {Range{0, 5}, Range{7, 12}}},
      {"letter after the last word", "the the", {"the"}, {std::nullopt}},
      {"ambiguous", "a a a", {"a", "a"}, {std::nullopt, std::nullopt}},
      {"repeated phrase", "the cat the cat", {"the", "cat"}, {std::nullopt, std::nullopt}},
      {"quotes trimmed", "\u201Chi\u201D", {"\u201Chi\u201D"}, {Range{3, 5}}},
      {"an empty word", "a b", {"a", ""}, {std::nullopt, std::nullopt}},
      {"case differs", "Hello", {"hello"}, {std::nullopt}},
      {"word characters kept",
       "cost $5 now",
       {"cost", "$5", "now"},
       {Range{0, 4}, Range{5, 7}, Range{8, 11}}},
      {"no words", "text", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rescorer::alignWordsToText(c.text, c.words), c.expected) << c.name;
  }
}

TEST(VocabularyRescorerTextTest, Utf8Substring) {
  const std::string text = "añb";  // ñ is two bytes
  EXPECT_EQ(Rescorer::utf8Substring(text, 1, 3), "ñ");
  EXPECT_EQ(Rescorer::utf8Substring(text, 0, 4), "añb");
  EXPECT_EQ(Rescorer::utf8Substring(text, 2, 3), std::nullopt);
  EXPECT_EQ(Rescorer::utf8Substring(text, 3, 1), std::nullopt);
  EXPECT_EQ(Rescorer::utf8Substring(text, 0, 5), std::nullopt);
  EXPECT_EQ(Rescorer::utf8Substring(text, -1, 1), std::nullopt);
}

}  // namespace
}  // namespace vocabulary_rescorer_text_test
}  // namespace corvane
