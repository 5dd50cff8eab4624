#include "textnorm/src/fst/engine/text_composition.h"

#include <limits>
#include <utility>

namespace textnorm {
namespace {

using StateId = ::fst::StdArc::StateId;
using Label = ::fst::StdArc::Label;

// The grammar states reached at one position of the text, numbered in the order they are
// reached: an open-addressing table whose slots carry the mark of the position they hold, so that
// starting on another position empties it without touching it.
class PositionStates {
 public:
  PositionStates() : slots_(std::size_t{1} << kFirstCapacityBits) {}

  void startPosition(std::uint32_t position) {
    mark_ = position + 1;
    states_.clear();
  }

  // The number of `grammarState` at this position, the next number if it is new.
  StateId number(StateId grammarState) {
    for (std::size_t slot = slotOf(grammarState);; slot = (slot + 1) & (slots_.size() - 1)) {
      auto& entry = slots_[slot];
      if (entry.mark != mark_) {
        const auto number = static_cast<StateId>(states_.size());
        entry = {mark_, grammarState, number};
        states_.push_back(grammarState);
        if (states_.size() * 2 > slots_.size()) grow();
        return number;
      }
      if (entry.grammarState == grammarState) return entry.number;
    }
  }

  // The grammar states by their numbers.
  const std::vector<StateId>& states() const { return states_; }

 private:
  static constexpr int kFirstCapacityBits = 8;

  struct Slot {
    std::uint32_t mark = 0;
    StateId grammarState = ::fst::kNoStateId;
    StateId number = 0;
  };

  std::size_t slotOf(StateId grammarState) const {
    // Fibonacci hashing: the grammar states one text reaches often lie close together.
    return (static_cast<std::uint32_t>(grammarState) * 0x9E3779B1u) >> (32 - capacityBits_);
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    ++capacityBits_;
    for (const auto& entry : old) {
      if (entry.mark != mark_) continue;
      std::size_t slot = slotOf(entry.grammarState);
      while (slots_[slot].mark == mark_) slot = (slot + 1) & (slots_.size() - 1);
      slots_[slot] = entry;
    }
  }

  std::uint32_t mark_ = 0;
  int capacityBits_ = kFirstCapacityBits;
  std::vector<Slot> slots_;
  std::vector<StateId> states_;
};

// Every pair of a text position and a grammar state that the text reaches from the start,
// numbered position by position, each with its arcs.
struct ReachedPairs {
  std::vector<StateId> grammarStates;
  // Where each position's pairs begin, and one past the last position's.
  std::vector<StateId> positionStart;
  // Whether an arc of the position leads to one of its pairs numbered no later than its own.
  std::vector<bool> leadsBack;
  std::vector<std::uint32_t> firstArc;
  std::vector<::fst::StdArc> arcs;
  // Whether the last position is the end of the text (else the text cannot be read to it).
  bool readToTheEnd = false;

  StateId size() const { return static_cast<StateId>(grammarStates.size()); }
  std::uint32_t arcsStart(StateId pair) const { return firstArc[static_cast<std::size_t>(pair)]; }
  std::uint32_t arcsEnd(StateId pair) const { return firstArc[static_cast<std::size_t>(pair) + 1]; }
};

// The walk of a grammar along a text, one position after another: a pair takes the grammar's
// arcs that read nothing (to a pair of the same position, which joins the position while it is
// expanded) and those that read the position's byte (to a pair of the next), in the grammar's
// order of arcs. A NUL byte is the acceptor's epsilon, which the sequence filter lets move on
// alone: the pair's only arc then leads to the same grammar state at the next position.
class GrammarWalk {
 public:
  GrammarWalk(const Transducer& grammar, std::string_view text)
      : grammar_(grammar),
        text_(text),
        sorted_(grammar.Properties(::fst::kILabelSorted, false) != 0) {}

  ReachedPairs walk() && {
    here_.startPosition(0);
    here_.number(grammar_.Start());
    for (std::uint32_t position = 0;; ++position) {
      const auto end = expandPosition(position);
      if (position == text_.size() || next_.states().empty()) {
        reached_.readToTheEnd = position == text_.size();
        reached_.positionStart.push_back(end);
        break;
      }
      std::swap(here_, next_);
    }
    reached_.firstArc.push_back(static_cast<std::uint32_t>(reached_.arcs.size()));
    return std::move(reached_);
  }

 private:
  // Expands the pairs of `position`; the number one past its last pair.
  StateId expandPosition(std::uint32_t position) {
    start_ = reached_.size();
    reached_.positionStart.push_back(start_);
    reached_.leadsBack.push_back(false);
    next_.startPosition(position + 1);
    const bool atEnd = position == text_.size();
    const bool silent = !atEnd && text_[position] == '\0';
    const Label byte =
        atEnd ? ::fst::kNoLabel : static_cast<Label>(static_cast<unsigned char>(text_[position]));
    const auto firstArc = reached_.arcs.size();
    for (std::size_t pair = 0; pair < here_.states().size(); ++pair) {
      const StateId grammarState = here_.states()[pair];
      reached_.grammarStates.push_back(grammarState);
      reached_.firstArc.push_back(static_cast<std::uint32_t>(reached_.arcs.size()));
      if (silent) {
        reached_.arcs.emplace_back(0, 0, ::fst::TropicalWeight::One(), next_.number(grammarState));
      } else {
        expandPair(start_ + static_cast<StateId>(pair), grammarState, atEnd, byte);
      }
    }
    const auto end = reached_.size();
    // The arcs to the next position were numbered within it; its pairs come after these.
    for (auto a = firstArc; a < reached_.arcs.size(); ++a) {
      auto& arc = reached_.arcs[a];
      if (silent || arc.ilabel != 0) arc.nextstate += end;
    }
    return end;
  }

  void expandPair(StateId pair, StateId grammarState, bool atEnd, Label byte) {
    ::fst::ArcIterator<Transducer> arcs(grammar_, grammarState);
    const std::size_t count = grammar_.NumArcs(grammarState);
    std::size_t a = 0;
    for (; a < count && (arcs.Seek(a), arcs.Value().ilabel == 0); ++a) addHere(pair, arcs.Value());
    if (sorted_) {
      if (atEnd) return;
      a = firstReading(arcs, a, count, byte);
    }
    for (; a < count; ++a) {
      arcs.Seek(a);
      const auto& arc = arcs.Value();
      if (arc.ilabel == 0) {
        addHere(pair, arc);
      } else if (arc.ilabel == byte) {
        add(arc, byte, next_.number(arc.nextstate));
      } else if (sorted_) {
        break;
      }
    }
  }

  // The first of the arcs from `a` to `count`, sorted by input label, that reads `byte` or a
  // later label.
  static std::size_t firstReading(::fst::ArcIterator<Transducer>& arcs, std::size_t a,
                                  std::size_t count, Label byte) {
    while (a < count) {
      const std::size_t middle = a + (count - a) / 2;
      arcs.Seek(middle);
      if (arcs.Value().ilabel < byte) {
        a = middle + 1;
      } else {
        count = middle;
      }
    }
    return a;
  }

  void addHere(StateId pair, const ::fst::StdArc& arc) {
    const auto to = start_ + here_.number(arc.nextstate);
    if (to <= pair) reached_.leadsBack.back() = true;
    add(arc, 0, to);
  }

  void add(const ::fst::StdArc& arc, Label input, StateId to) {
    reached_.arcs.emplace_back(input, arc.olabel,
                               ::fst::Times(::fst::TropicalWeight::One(), arc.weight), to);
  }

  const Transducer& grammar_;
  std::string_view text_;
  bool sorted_;
  ReachedPairs reached_;
  PositionStates here_;
  PositionStates next_;
  StateId start_ = 0;
};

::fst::TropicalWeight finalWeight(const Transducer& grammar, const ReachedPairs& reached,
                                  StateId pair) {
  if (!reached.readToTheEnd || pair < reached.positionStart[reached.positionStart.size() - 2]) {
    return ::fst::TropicalWeight::Zero();
  }
  return ::fst::Times(::fst::TropicalWeight::One(),
                      grammar.Final(reached.grammarStates[static_cast<std::size_t>(pair)]));
}

// Which pairs lead to a final one, position by position from the end: an arc that reads a byte
// leads to a pair already decided, one that reads nothing to a pair of the same position.
std::vector<bool> livePairs(const Transducer& grammar, const ReachedPairs& reached) {
  std::vector<bool> live(static_cast<std::size_t>(reached.size()), false);
  for (std::size_t p = reached.positionStart.size() - 1; p-- > 0;) {
    // The later pairs first, so that one pass is enough unless an arc leads back.
    for (bool changed = true; changed; changed = changed && reached.leadsBack[p]) {
      changed = false;
      for (auto pair = reached.positionStart[p + 1]; pair-- > reached.positionStart[p];) {
        if (live[static_cast<std::size_t>(pair)]) continue;
        bool leadsOn = finalWeight(grammar, reached, pair) != ::fst::TropicalWeight::Zero();
        for (auto a = reached.arcsStart(pair); !leadsOn && a < reached.arcsEnd(pair); ++a) {
          leadsOn = live[static_cast<std::size_t>(reached.arcs[a].nextstate)];
        }
        if (!leadsOn) continue;
        live[static_cast<std::size_t>(pair)] = true;
        changed = true;
      }
    }
  }
  return live;
}

// The live pairs in the order OpenFst's composition numbers them: breadth first from the start,
// as its lazy states are expanded, keeping that order when the dead ones are removed. Whatever
// leads to a live pair is live itself, so each live pair is first reached from the same live
// pair by the same arc whether the dead ones are there or not.
struct LiveOrder {
  std::vector<StateId> pairs;    // the live pairs in that order
  std::vector<StateId> numbers;  // each pair's place in it, none for a dead pair
};

LiveOrder breadthFirstOrder(const ReachedPairs& reached, const std::vector<bool>& live) {
  LiveOrder order{{0}, std::vector<StateId>(live.size(), ::fst::kNoStateId)};
  order.numbers[0] = 0;
  for (std::size_t k = 0; k < order.pairs.size(); ++k) {
    for (auto a = reached.arcsStart(order.pairs[k]); a < reached.arcsEnd(order.pairs[k]); ++a) {
      const auto to = static_cast<std::size_t>(reached.arcs[a].nextstate);
      if (!live[to] || order.numbers[to] != ::fst::kNoStateId) continue;
      order.numbers[to] = static_cast<StateId>(order.pairs.size());
      order.pairs.push_back(reached.arcs[a].nextstate);
    }
  }
  return order;
}

}  // namespace

std::optional<TextComposition> composeWithText(const Transducer& grammar, std::string_view text) {
  if (grammar.Properties(::fst::kError, false) != 0 || grammar.Start() == ::fst::kNoStateId ||
      text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  const auto reached = GrammarWalk(grammar, text).walk();
  const auto live = livePairs(grammar, reached);
  if (!live[0]) return std::nullopt;

  const auto order = breadthFirstOrder(reached, live);
  TextComposition composition;
  composition.finals.reserve(order.pairs.size());
  composition.firstArc.reserve(order.pairs.size() + 1);
  for (const auto pair : order.pairs) {
    composition.firstArc.push_back(static_cast<std::uint32_t>(composition.arcs.size()));
    composition.finals.push_back(finalWeight(grammar, reached, pair));
    for (auto a = reached.arcsStart(pair); a < reached.arcsEnd(pair); ++a) {
      auto arc = reached.arcs[a];
      arc.nextstate = order.numbers[static_cast<std::size_t>(arc.nextstate)];
      if (arc.nextstate != ::fst::kNoStateId) composition.arcs.push_back(arc);
    }
  }
  composition.firstArc.push_back(static_cast<std::uint32_t>(composition.arcs.size()));
  return composition;
}

::fst::StdVectorFst toVectorFst(const TextComposition& composition) {
  ::fst::StdVectorFst transducer;
  transducer.ReserveStates(composition.numStates());
  for (StateId s = 0; s < composition.numStates(); ++s) {
    transducer.AddState();
    transducer.SetFinal(s, composition.finals[static_cast<std::size_t>(s)]);
    const auto first = composition.firstArc[static_cast<std::size_t>(s)];
    const auto last = composition.firstArc[static_cast<std::size_t>(s) + 1];
    transducer.ReserveArcs(s, last - first);
    for (auto a = first; a < last; ++a) transducer.AddArc(s, composition.arcs[a]);
  }
  if (composition.numStates() > 0) transducer.SetStart(composition.start);
  return transducer;
}

TextComposition fromVectorFst(const ::fst::StdVectorFst& transducer) {
  TextComposition composition;
  composition.start = transducer.Start();
  for (StateId s = 0; s < transducer.NumStates(); ++s) {
    composition.firstArc.push_back(static_cast<std::uint32_t>(composition.arcs.size()));
    composition.finals.push_back(transducer.Final(s));
    for (::fst::ArcIterator<::fst::StdVectorFst> arcs(transducer, s); !arcs.Done(); arcs.Next()) {
      composition.arcs.push_back(arcs.Value());
    }
  }
  composition.firstArc.push_back(static_cast<std::uint32_t>(composition.arcs.size()));
  return composition;
}

}  // namespace textnorm
