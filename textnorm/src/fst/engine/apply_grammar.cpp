#include "textnorm/src/fst/engine/apply_grammar.h"

#include <fst/rmepsilon.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "platform/text/utf8.h"
#include "textnorm/src/fst/engine/text_composition.h"

namespace textnorm {
namespace {

using StateId = ::fst::StdArc::StateId;
using Label = ::fst::StdArc::Label;

// Reverse finishing order of a depth-first search from the start: a topological order of an
// acyclic transducer. None when an arc leads back to a state still on the search path, since
// then the transducer has a cycle and relaxing in this order would follow a wrong path.
std::optional<std::vector<StateId>> topologicalOrder(const TextComposition& transducer) {
  enum class Mark : unsigned char { unseen, open, finished };
  std::vector<Mark> marks(static_cast<std::size_t>(transducer.numStates()), Mark::unseen);
  std::vector<StateId> finished;
  finished.reserve(marks.size());
  std::vector<std::pair<StateId, bool>> stack{{transducer.start, false}};
  while (!stack.empty()) {
    const auto [state, expanded] = stack.back();
    stack.pop_back();
    if (expanded) {
      marks[static_cast<std::size_t>(state)] = Mark::finished;
      finished.push_back(state);
      continue;
    }
    if (marks[static_cast<std::size_t>(state)] != Mark::unseen) continue;
    marks[static_cast<std::size_t>(state)] = Mark::open;
    stack.emplace_back(state, true);
    for (auto a = transducer.firstArc[static_cast<std::size_t>(state)];
         a < transducer.firstArc[static_cast<std::size_t>(state) + 1]; ++a) {
      const auto next = transducer.arcs[a].nextstate;
      const auto mark = marks[static_cast<std::size_t>(next)];
      if (mark == Mark::open) return std::nullopt;
      if (mark == Mark::unseen) stack.emplace_back(next, false);
    }
  }
  return std::vector<StateId>(finished.rbegin(), finished.rend());
}

std::optional<std::string> lowestWeightOutput(const TextComposition& transducer) {
  const auto order = topologicalOrder(transducer);
  if (!order) return std::nullopt;

  constexpr float kUnreached = std::numeric_limits<float>::infinity();
  struct Reached {
    float distance = kUnreached;
    StateId from = ::fst::kNoStateId;
    Label output = 0;
  };
  std::vector<Reached> reached(static_cast<std::size_t>(transducer.numStates()));
  reached[static_cast<std::size_t>(transducer.start)].distance = 0.0f;
  for (const auto state : *order) {
    const float distance = reached[static_cast<std::size_t>(state)].distance;
    if (distance == kUnreached) continue;
    for (auto a = transducer.firstArc[static_cast<std::size_t>(state)];
         a < transducer.firstArc[static_cast<std::size_t>(state) + 1]; ++a) {
      const auto& arc = transducer.arcs[a];
      const float through = distance + arc.weight.Value();
      auto& next = reached[static_cast<std::size_t>(arc.nextstate)];
      if (through < next.distance) next = {through, state, arc.olabel};
    }
  }

  StateId best = ::fst::kNoStateId;
  float bestTotal = kUnreached;
  for (StateId state = 0; state < transducer.numStates(); ++state) {
    const auto finalWeight = transducer.finals[static_cast<std::size_t>(state)];
    if (finalWeight == ::fst::TropicalWeight::Zero()) continue;
    const float total = reached[static_cast<std::size_t>(state)].distance + finalWeight.Value();
    if (total < bestTotal) {
      bestTotal = total;
      best = state;
    }
  }
  if (best == ::fst::kNoStateId) return std::nullopt;

  std::string output;
  for (auto state = best; state != transducer.start;) {
    const auto& step = reached[static_cast<std::size_t>(state)];
    if (step.output != 0) output.push_back(static_cast<char>(step.output));
    state = step.from;
  }
  return std::string(output.rbegin(), output.rend());
}

bool hasEpsilonArcs(const TextComposition& transducer) {
  return std::any_of(transducer.arcs.begin(), transducer.arcs.end(),
                     [](const ::fst::StdArc& arc) { return arc.ilabel == 0 && arc.olabel == 0; });
}

}  // namespace

std::optional<std::string> apply_grammar(const Transducer& grammar, std::string_view text) {
  ensureFstErrorsAreNotFatal();
  // Only the pairs of input position and grammar state that the text reaches are ever built,
  // never the whole grammar.
  auto composed = composeWithText(grammar, text);
  if (!composed) return std::nullopt;
  // Most compositions have no arc that reads and writes nothing; removing none would still
  // cost a closure per state.
  if (hasEpsilonArcs(*composed)) {
    auto transducer = toVectorFst(*composed);
    ::fst::RmEpsilon(&transducer);
    if (transducer.Properties(::fst::kError, false) != 0 ||
        transducer.Start() == ::fst::kNoStateId) {
      return std::nullopt;
    }
    composed = fromVectorFst(transducer);
  }

  auto output = lowestWeightOutput(*composed);
  if (!output) return std::nullopt;
  auto written = platform::text::utf8Lossy(*output);
  if (written.empty()) return std::nullopt;
  return written;
}

}  // namespace textnorm
