#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/asr/vocabulary/arpa_language_model.h"
#include "engine/asr/vocabulary/ctc_decoding.h"
#include "engine/asr/vocabulary/ctc_dp_algorithm.h"
#include "platform/json/json.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace ctc_search_reference_test {
namespace {

using platform::json::JsonDocument;
using platform::json::JsonValue;
using Rows = std::vector<std::vector<float>>;

Rows rowsOf(const JsonValue& value) {
  Rows rows;
  for (const JsonValue& row : value.elements()) {
    std::vector<float>& out = rows.emplace_back();
    for (const JsonValue& x : row.elements()) out.push_back(static_cast<float>(*x.asDouble()));
  }
  return rows;
}

std::vector<int> idsOf(const JsonValue& value) {
  std::vector<int> ids;
  for (const JsonValue& id : value.elements()) ids.push_back(static_cast<int>(*id.asInt()));
  return ids;
}

// tools/engine/vocabulary/ctc_search_reference.py scores every labelling of small random matrices
// with numpy; it shares nothing with the dynamic programs but the CTC topology.
class CtcSearchReferenceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static platform::testing::TemporaryFolder folder;
    const std::string output = (folder / "reference.json").string();
    const std::string command =
        std::string("/usr/bin/python3 '") + SAYL_CTC_SEARCH_REFERENCE + "' '" + output + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    reference_.emplace(JsonDocument::parseFile(output));
  }

  static JsonValue cases(std::string_view kind) { return reference_->root()[kind]; }

  static inline std::optional<JsonDocument> reference_;
};

TEST_F(CtcSearchReferenceTest, AlignmentTablesEqualTheBestOfAllPaths) {
  using namespace CtcDPAlgorithm;
  int index = 0;
  for (const JsonValue& c : cases("alignment").elements()) {
    const Rows rows = rowsOf(c["rows"]);
    const std::vector<int> keyword = idsOf(c["keyword"]);
    const AlignmentTables tables =
        alignmentTables(rows, keyword, static_cast<int>(*c["blank"].asInt()));
    // Where a wildcard is free, several paths share the best score and the frames are a choice.
    const bool framesAreUnique =
        std::find(keyword.begin(), keyword.end(), wildcard) == keyword.end();
    const JsonValue best = c["best"];
    for (std::size_t t = 0; t <= rows.size(); ++t) {
      for (std::size_t l = 1; l <= keyword.size(); ++l) {
        const JsonValue expected = best[t][l - 1];
        SCOPED_TRACE(::testing::Message() << "case " << index << " t=" << t << " l=" << l);
        if (expected.isNull()) {
          EXPECT_LE(tables.score(t, l), impossible / 2);
          continue;
        }
        EXPECT_NEAR(tables.score(t, l), *expected[0].asDouble(), 1e-3);
        if (framesAreUnique) {
          EXPECT_EQ(tables.startFrame(t, l), *expected[1].asInt());
          EXPECT_EQ(tables.endFrame(t, l), *expected[2].asInt());
        }
      }
    }
    ++index;
  }
  EXPECT_GT(index, 0);
}

TEST_F(CtcSearchReferenceTest, FullWidthBeamSearchFindsTheMostProbableCollapsedSequence) {
  const CtcVocabulary vocabulary = {{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}};
  int index = 0;
  for (const JsonValue& c : cases("beam").elements()) {
    const Rows rows = rowsOf(c["rows"]);
    const int blank = static_cast<int>(*c["blank"].asInt());
    const CtcBeamSearchSettings settings{nullptr, 100000, blank,
                                         0,       0,      static_cast<int>(rows[0].size())};
    EXPECT_EQ(ctcPrefixBeamSearch(rows, vocabulary, settings),
              tokenIdsToText(idsOf(c["best"]), vocabulary))
        << "case " << index;
    ++index;
  }
  EXPECT_GT(index, 0);
}

// Log10 values; "the hat" has no bigram and backs off: -0.3 + -0.6 = -0.9.
constexpr char smallArpa[] = R"(\data\
ngram 1=3
ngram 2=1

\1-grams:
-0.8	the	-0.3
-1.2	cat	-0.2
-0.6	hat	-0.1

\2-grams:
-0.2	the cat

\end\
)";

TEST(CtcLanguageModelFusion, ScoresOfASmallArpaFileDecideAtTheHandComputedWeight) {
  platform::testing::TemporaryFolder folder;
  std::ofstream(folder / "small.arpa") << smallArpa;
  const ARPALanguageModel lm = ARPALanguageModel::load(folder / "small.arpa");
  constexpr float ln10 = 2.302585f;
  EXPECT_NEAR(lm.bigramScore("the", std::nullopt), -0.8f * ln10, 1e-5);
  EXPECT_NEAR(lm.bigramScore("cat", "the"), -0.2f * ln10, 1e-5);
  EXPECT_NEAR(lm.bigramScore("hat", "the"), -0.9f * ln10, 1e-5);
  EXPECT_NEAR(lm.bigramScore("dog", "cat"), -0.2f * ln10 + ARPALanguageModel::unknownWordLogProb,
              1e-4);

  const std::string marker = wordBoundaryMarker;
  const CtcVocabulary vocabulary = {{0, marker + "the"}, {1, marker + "cat"}, {2, marker + "hat"}};
  const int blank = 3;
  const Rows rows = {{0, -1e30f, -1e30f, -1e30f},
                     {-1e30f, std::log(0.3f), std::log(0.6f), std::log(0.1f)}};
  // "the hat" − "the cat" = ln 2 + w ln10 (−0.9 + 0.2): the bigram wins above
  // w = ln 2 / (0.7 ln 10) = 0.43004. The bonus is paid by both and by "the" alone, which the blank
  // frame leaves at ln 0.1 + w ln10 (−0.8) + b.
  struct Case {
    float lmWeight;
    const char* expected;
  };
  for (const Case& c : {Case{0.0f, "the hat"}, Case{0.425f, "the hat"}, Case{0.435f, "the cat"},
                        Case{1.0f, "the cat"}}) {
    const CtcBeamSearchSettings settings{&lm, 16, blank, c.lmWeight, 0.25f, 3};
    EXPECT_EQ(ctcPrefixBeamSearch(rows, vocabulary, settings), c.expected) << c.lmWeight;
  }
}

}  // namespace
}  // namespace ctc_search_reference_test
}  // namespace corvane
