#include "textnorm/src/fst/engine/apply_grammar.h"
#include "textnorm/src/fst/testing/random_grammars.h"
#include "textnorm/src/fst/testing/reference_shortest_path.h"

#include <fst/arcsort.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/text/utf8.h"
#include "textnorm/src/fst/engine/load_grammar.h"
#include "tools/textnorm/grammars/grammar_member.h"

namespace textnorm {
namespace apply_grammar_test {

struct Arc {
  int from;
  std::string input;  // one byte, or empty for epsilon
  std::string output;
  float weight;
  int to;
};

// A grammar from arcs of at most one byte each way, finals given as (state, weight).
::fst::StdVectorFst grammarOf(int states, const std::vector<Arc>& arcs,
                              const std::vector<std::pair<int, float>>& finals) {
  ::fst::StdVectorFst grammar;
  for (int s = 0; s < states; ++s) grammar.AddState();
  grammar.SetStart(0);
  for (const auto& arc : arcs) {
    const auto label = [](const std::string& byte) {
      return byte.empty() ? 0 : static_cast<int>(static_cast<unsigned char>(byte[0]));
    };
    grammar.AddArc(arc.from,
                   ::fst::StdArc(label(arc.input), label(arc.output), arc.weight, arc.to));
  }
  for (const auto& [state, weight] : finals) grammar.SetFinal(state, weight);
  ::fst::ArcSort(&grammar, ::fst::ILabelCompare<::fst::StdArc>());
  return grammar;
}

TEST(ApplyGrammar, TakesTheLowestWeightPathAndItsOutput) {
  // "ab" is read as "x" (weight 2) or "yz" (weight -1000 + 999.5); "a" alone as "q".
  const auto grammar = grammarOf(5,
                                 {{0, "a", "x", 1.0f, 1},
                                  {1, "b", "", 1.0f, 2},
                                  {0, "a", "y", -1000.0f, 3},
                                  {3, "b", "z", 999.5f, 2},
                                  {0, "a", "q", 0.0f, 4}},
                                 {{2, 0.0f}, {4, 0.0f}});
  EXPECT_EQ(apply_grammar(grammar, "ab"), "yz");
  EXPECT_EQ(apply_grammar(grammar, "a"), "q");
  EXPECT_EQ(apply_grammar(grammar, "abc"), std::nullopt);
  EXPECT_EQ(apply_grammar(grammar, ""), std::nullopt);
}

TEST(ApplyGrammar, EmptyTextGivesTheOutputForEmptyInputOrNothing) {
  const auto writes = grammarOf(2, {{0, "", "e", 0.0f, 1}}, {{1, 0.0f}});
  EXPECT_EQ(apply_grammar(writes, ""), "e");
  const auto silent = grammarOf(1, {}, {{0, 0.0f}});
  EXPECT_EQ(apply_grammar(silent, ""), std::nullopt);
}

TEST(ApplyGrammar, EqualFinalTotalsGoToTheLowerNumberedState) {
  const auto grammar =
      grammarOf(3, {{0, "a", "2", 0.0f, 2}, {0, "a", "1", 0.0f, 1}}, {{2, 1.0f}, {1, 1.0f}});
  EXPECT_EQ(apply_grammar(grammar, "a"), "1");
}

TEST(ApplyGrammar, OutputThatCutsACharacterBecomesAReplacementCharacter) {
  // The first byte of "é" (C3 A9) alone.
  const auto grammar = grammarOf(2, {{0, "a", "\xC3", 0.0f, 1}}, {{1, 0.0f}});
  EXPECT_EQ(apply_grammar(grammar, "a"), "\xEF\xBF\xBD");
}

TEST(ApplyGrammar, PathsThroughACycleGiveNoResult) {
  // Before "x" the grammar may write "ab" any number of times at a gain of 1 each: no path is
  // the lowest, so a result taken from one of them would be wrong.
  const auto grammar = grammarOf(
      3, {{0, "", "a", -1.0f, 1}, {1, "", "b", 0.0f, 0}, {0, "x", "x", 0.0f, 2}}, {{2, 0.0f}});
  EXPECT_EQ(apply_grammar(grammar, "x"), std::nullopt);
}

TEST(ApplyGrammar, AnErrorOfTheTransducerLibraryGivesNoResultInsteadOfEndingTheProcess) {
  auto grammar = grammarOf(2, {{0, "a", "a", 0.0f, 1}}, {{1, 0.0f}});
  grammar.SetProperties(::fst::kError, ::fst::kError);
  EXPECT_EQ(apply_grammar(grammar, "a"), std::nullopt);
}

TEST(ApplyGrammar, ThreadsShareOneGrammar) {
  const auto grammar = grammarOf(2, {{0, "a", "b", 0.0f, 1}, {1, "a", "b", 0.0f, 1}}, {{1, 0.0f}});
  std::vector<std::thread> threads;
  std::vector<std::optional<std::string>> results(8);
  for (std::size_t t = 0; t < results.size(); ++t) {
    threads.emplace_back([&, t] { results[t] = apply_grammar(grammar, std::string(t + 1, 'a')); });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < results.size(); ++t) EXPECT_EQ(results[t], std::string(t + 1, 'b'));
}

// OpenFst's path, read as the engine reads its own: invalid bytes replaced, empty output none.
std::optional<std::string> referenceOutput(const ::fst::StdVectorFst& grammar,
                                           std::string_view text) {
  const auto output = textnorm::testing::referenceShortestPath(grammar, text);
  if (!output) return std::nullopt;
  std::string readable = platform::text::utf8Lossy(*output);
  if (readable.empty()) return std::nullopt;
  return readable;
}

// The reference: OpenFst's own composition and shortest path, on random acyclic grammars
// written, compressed and loaded as the library loads its grammars.
TEST(ApplyGrammar, AgreesWithOpenFstsShortestPathOnRandomAcyclicGrammars) {
  textnorm::testing::RandomGrammars grammars(20261217, {});
  int compared = 0;
  int accepted = 0;
  for (int g = 0; g < 300; ++g) {
    const auto built = grammars.next();
    const auto loaded = load_grammar(grammars::grammarMember(built, "random.fst"));
    for (int t = 0; t < 5; ++t) {
      const auto text = grammars.text(built);
      const auto expected = referenceOutput(built, text);
      ASSERT_EQ(apply_grammar(loaded, text), expected) << "grammar " << g << ", text " << text;
      ++compared;
      accepted += expected.has_value();
    }
  }
  // Most texts come from the grammars' own paths: the comparison must not be one of nothings.
  EXPECT_GT(accepted, compared / 3);
}

}  // namespace apply_grammar_test
}  // namespace textnorm
