#include "engine/asr/vocabulary/vocabulary_rescorer.h"

#include <gtest/gtest.h>
#include <fstream>

#include "engine/foundation/asr_result.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace vocabulary_rescorer_test {
namespace {

using Rescorer = VocabularyRescorer;
using Range = Rescorer::IndexRange;

std::vector<TokenTiming> timings(std::initializer_list<const char*> tokens) {
  std::vector<TokenTiming> result;
  double t = 0;
  for (const char* token : tokens) {
    result.push_back({token, 0, t, t + 0.08, 1.0f});
    t += 0.08;
  }
  return result;
}

TEST(VocabularyRescorerTest, BuildsWordsFromTokenTimings) {
  struct Case {
    const char* name;
    std::vector<TokenTiming> tokens;
    std::vector<Rescorer::WordTiming> expected;
  };
  const Case cases[] = {
      {"words",
       timings({"▁New", "▁Yor", "k"}),
       {{"New", 0, 0.08, Range{0, 1}}, {"York", 0.08, 0.24, Range{1, 3}}}},
      {"a skipped token joins but breaks the range",
       timings({"▁New", "▁Yor", "<blank>", "k"}),
       {{"New", 0, 0.08, Range{0, 1}}, {"York", 0.08, 0.32, std::nullopt}}},
      {"first token without a marker",
       timings({"Hel", "lo", "▁there"}),
       {{"Hello", 0, 0.16, Range{0, 2}}, {"there", 0.16, 0.24, Range{2, 3}}}},
      {"a lone space starts an empty word",
       timings({" ", "▁go"}),
       {{"go", 0.08, 0.16, Range{1, 2}}}},
      {"unk is a piece", timings({"▁<unk>", "s"}), {{"<unk>s", 0, 0.16, Range{0, 2}}}},
      {"pads and empty tokens", timings({"<pad>", "", "▁a"}), {{"a", 0.16, 0.24, Range{2, 3}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rescorer::buildWordTimings(c.tokens), c.expected) << c.name;
  }
}

TEST(VocabularyRescorerTest, SpanTokenRangeNeedsContiguousWords) {
  const std::vector<Rescorer::WordTiming> words = {{"a", 0, 1, Range{0, 2}},
                                                   {"b", 1, 2, Range{2, 3}},
                                                   {"c", 2, 3, std::nullopt},
                                                   {"d", 3, 4, Range{5, 6}}};
  struct Case {
    std::vector<int> span;
    std::optional<Range> expected;
  };
  const Case cases[] = {
      {{0, 1}, Range{0, 3}}, {{1}, Range{2, 3}}, {{1, 2}, std::nullopt}, {{0, 2}, std::nullopt},
      {{4}, std::nullopt},   {{}, std::nullopt}, {{-1}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Rescorer::spanTokenRange(c.span, words), c.expected);
  const std::vector<Rescorer::WordTiming> gap = {{"a", 0, 1, Range{0, 2}},
                                                 {"b", 1, 2, Range{3, 4}}};
  EXPECT_EQ(Rescorer::spanTokenRange(std::vector<int>{0, 1}, gap), std::nullopt);
}

TEST(VocabularyRescorerTest, NamesAndConfiguration) {
  EXPECT_EQ(candidateOriginFromRawValue("termCentricMultiWord"),
            Rescorer::CandidateOrigin::termCentricMultiWord);
  EXPECT_EQ(candidateOriginFromRawValue("spotter"), std::nullopt);
  EXPECT_EQ(rawValue(Rescorer::LegacyApplicationOutcome::supersededByOverlap),
            "supersededByOverlap");
  EXPECT_EQ(legacyApplicationOutcomeFromRawValue("applied"),
            Rescorer::LegacyApplicationOutcome::applied);
  EXPECT_TRUE(Rescorer::hasWordBoundaryPrefix("▁a"));
  EXPECT_TRUE(Rescorer::hasWordBoundaryPrefix(" a"));
  EXPECT_EQ(Rescorer::stripWordBoundaryPrefix("▁▁a"), "▁a");
  EXPECT_EQ(Rescorer::stripWordBoundaryPrefix("a"), "a");
  // The test process sets none of the tuning variables.
  EXPECT_EQ(Rescorer::Config::fromEnvironment(), Rescorer::Config{});
}

TEST(VocabularyRescorerTest, CreateLoadsTheTokenizerOfTheFolder) {
  platform::testing::TemporaryFolder folder;
  const CtcKeywordSpotter spotter(CtcModels{}, 3);
  EXPECT_THROW(Rescorer::create(spotter, {}, {}, folder.path()), CtcTokenizerError);
  std::ofstream(folder / "tokenizer.json")
      << R"({"model": {"type": "BPE", "vocab": {"a": 0}, "merges": []}})";
  const Rescorer rescorer = Rescorer::create(spotter, {}, {}, folder.path());
  ASSERT_TRUE(rescorer.ctcTokenizer());
  EXPECT_FALSE(rescorer.debugMode());
  EXPECT_FALSE(rescorer.useBKTree());
  EXPECT_FALSE(rescorer.bkTree());
  EXPECT_EQ(rescorer.bkTreeMaxDistance(), 3);
}

}  // namespace
}  // namespace vocabulary_rescorer_test
}  // namespace corvane
