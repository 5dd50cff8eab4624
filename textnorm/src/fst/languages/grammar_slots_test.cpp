#include "textnorm/src/fst/languages/grammar_slots.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "textnorm/src/fst/engine/apply_grammar.h"

namespace textnorm {
namespace grammar_slots_test {

// CTest runs each suite in a process of its own, where this one finds every slot empty; run
// after others, it compares with what they loaded.
TEST(GrammarSlotsOnFirstUse, OnlyTheGrammarAskedForIsLoadedAndEveryThreadGetsTheSameOne) {
  std::vector<bool> filledBefore;
  for (std::size_t g = 0; g < kGrammarCount; ++g) {
    filledBefore.push_back(grammarSlotIsFilled(static_cast<GrammarId>(g)));
  }
  std::vector<const Grammar*> seen(8);
  std::vector<std::thread> threads;
  for (auto& grammar : seen) {
    threads.emplace_back([&grammar] { grammar = &grammarSlot(GrammarId::jaVerbalize); });
  }
  for (auto& thread : threads) thread.join();
  for (const auto* grammar : seen) EXPECT_EQ(grammar, seen.front());
  for (std::size_t g = 0; g < kGrammarCount; ++g) {
    const auto id = static_cast<GrammarId>(g);
    EXPECT_EQ(grammarSlotIsFilled(id), filledBefore[g] || id == GrammarId::jaVerbalize) << g;
  }
}

TEST(GrammarSlots, EveryEmbeddedGrammarLoadsAndKeepsTheTaggedFormat) {
  for (std::size_t g = 0; g < kGrammarCount; ++g) {
    const auto id = static_cast<GrammarId>(g);
    const auto& grammar = grammarSlot(id);
    EXPECT_GT(grammar.NumStates(), 0) << g;
    EXPECT_EQ(&grammarSlot(id), &grammar);
  }
  EXPECT_EQ(apply_grammar(grammarSlot(GrammarId::deClassify), "Äpfel"),
            " tokens { name: \"Äpfel\"  } ");
  EXPECT_EQ(apply_grammar(grammarSlot(GrammarId::deVerbalize), " tokens { name: \"Äpfel\"  } "),
            "Äpfel");
}

}  // namespace grammar_slots_test
}  // namespace textnorm
