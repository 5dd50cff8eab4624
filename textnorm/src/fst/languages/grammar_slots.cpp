#include "textnorm/src/fst/languages/grammar_slots.h"

#include <array>
#include <atomic>
#include <mutex>
#include <optional>

#include "textnorm/src/fst/engine/load_grammar.h"

namespace textnorm {
namespace {

struct GrammarSlot {
  std::once_flag loaded;
  std::optional<Grammar> grammar;
  std::atomic<bool> filled{false};
};

GrammarSlot& slotOf(GrammarId grammar) {
  static std::array<GrammarSlot, kGrammarCount> slots;
  return slots[static_cast<std::size_t>(grammar)];
}

}  // namespace

const Grammar& grammarSlot(GrammarId grammar) {
  auto& slot = slotOf(grammar);
  // A load that throws leaves the flag unset, so a later call tries again.
  std::call_once(slot.loaded, [&] {
    slot.grammar.emplace(load_grammar(embeddedGrammar(grammar)));
    slot.filled.store(true, std::memory_order_release);
  });
  return *slot.grammar;
}

bool grammarSlotIsFilled(GrammarId grammar) {
  return slotOf(grammar).filled.load(std::memory_order_acquire);
}

}  // namespace textnorm
