#include "tools/textnorm/grammars/checks.h"

#include <fst/arc-map.h>
#include <fst/connect.h>
#include <fst/determinize.h>
#include <fst/difference.h>
#include <fst/project.h>
#include <fst/rmepsilon.h>
#include <fst/shortest-path.h>

#include <optional>
#include <vector>

namespace textnorm::grammars {
namespace {

constexpr int kLargestLabel = 244;

// What `rule` reads, as an unweighted deterministic acceptor (what a difference subtracts).
Rule readLanguage(const Rule& rule) {
  Rule read = rule;
  ::fst::Project(&read, ::fst::ProjectType::INPUT);
  ::fst::ArcMap(&read, ::fst::RmWeightMapper<::fst::StdArc>());
  ::fst::RmEpsilon(&read);
  Rule deterministic;
  ::fst::Determinize(read, &deterministic);
  ::fst::ArcSort(&deterministic, ::fst::ILabelCompare<::fst::StdArc>());
  return deterministic;
}

Rule writtenLanguage(const Rule& rule) {
  Rule written = rule;
  ::fst::Project(&written, ::fst::ProjectType::OUTPUT);
  ::fst::ArcMap(&written, ::fst::RmWeightMapper<::fst::StdArc>());
  ::fst::RmEpsilon(&written);
  return written;
}

// The texts of `texts` that `covering` lacks: none, or one of them to show.
std::optional<std::string> uncoveredText(const Rule& texts, const Rule& covering) {
  Rule missing;
  ::fst::Difference(texts, covering, &missing);
  ::fst::Connect(&missing);
  if (missing.Start() == ::fst::kNoStateId) return std::nullopt;
  Rule example;
  ::fst::ShortestPath(missing, &example);
  std::string text;
  for (auto state = example.Start(); state != ::fst::kNoStateId && example.NumArcs(state) > 0;) {
    const auto& arc = ::fst::ArcIterator<Rule>(example, state).Value();
    if (arc.ilabel != 0) text.push_back(static_cast<char>(arc.ilabel));
    state = arc.nextstate;
  }
  return text;
}

bool hasInputEpsilonCycle(const Rule& grammar) {
  enum class Mark : unsigned char { unseen, open, finished };
  std::vector<Mark> marks(static_cast<std::size_t>(grammar.NumStates()), Mark::unseen);
  for (int root = 0; root < grammar.NumStates(); ++root) {
    if (marks[static_cast<std::size_t>(root)] != Mark::unseen) continue;
    std::vector<std::pair<int, bool>> stack{{root, false}};
    while (!stack.empty()) {
      const auto [state, expanded] = stack.back();
      stack.pop_back();
      auto& mark = marks[static_cast<std::size_t>(state)];
      if (expanded) {
        mark = Mark::finished;
        continue;
      }
      if (mark != Mark::unseen) continue;
      mark = Mark::open;
      stack.emplace_back(state, true);
      for (::fst::ArcIterator<Rule> arcs(grammar, state); !arcs.Done(); arcs.Next()) {
        if (arcs.Value().ilabel != 0) continue;
        const auto next = marks[static_cast<std::size_t>(arcs.Value().nextstate)];
        if (next == Mark::open) return true;
        if (next == Mark::unseen) stack.emplace_back(arcs.Value().nextstate, false);
      }
    }
  }
  return false;
}

}  // namespace

void checkGrammarForm(const Rule& grammar, const std::string& name) {
  if (grammar.Start() == ::fst::kNoStateId) throw GrammarRefused(name + " reads nothing");
  for (::fst::StateIterator<Rule> states(grammar); !states.Done(); states.Next()) {
    int previous = 0;
    for (::fst::ArcIterator<Rule> arcs(grammar, states.Value()); !arcs.Done(); arcs.Next()) {
      const auto& arc = arcs.Value();
      for (const int label : {arc.ilabel, arc.olabel}) {
        if (label < 0 || label > kLargestLabel) {
          throw GrammarRefused(name + " has the label " + std::to_string(label) +
                               " outside 1 to 244");
        }
      }
      if (arc.ilabel < previous) throw GrammarRefused(name + " has arcs not sorted by input label");
      previous = arc.ilabel;
    }
  }
  if (hasInputEpsilonCycle(grammar)) throw GrammarRefused(name + " has a cycle that reads nothing");
}

void checkReadsEveryText(const Rule& grammar, const std::string& name) {
  const auto missing = uncoveredText(star(utf8Character()), readLanguage(grammar));
  if (missing) throw GrammarRefused(name + " does not read the text \"" + *missing + "\"");
}

void checkReadsEveryOutput(const Rule& writer, const Rule& reader, const std::string& name) {
  const auto missing = uncoveredText(writtenLanguage(writer), readLanguage(reader));
  if (missing) throw GrammarRefused(name + " does not read what it is given: \"" + *missing + "\"");
}

}  // namespace textnorm::grammars
