#include "engine/asr/vocabulary/ctc_dp_algorithm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvane::CtcDPAlgorithm {
namespace {

constexpr float unreachable = impossible / 2;

enum class SymbolKind { token, blank, wildcard };

struct ExpandedSymbol {
  SymbolKind kind;
  int id;
};

// blank, then every keyword symbol followed by a blank.
std::vector<ExpandedSymbol> expandSymbols(std::span<const int> keyword) {
  std::vector<ExpandedSymbol> symbols;
  symbols.reserve(2 * keyword.size() + 1);
  symbols.push_back({SymbolKind::blank, 0});
  for (int id : keyword) {
    symbols.push_back(id == wildcard ? ExpandedSymbol{SymbolKind::wildcard, id}
                                     : ExpandedSymbol{SymbolKind::token, id});
    symbols.push_back({SymbolKind::blank, 0});
  }
  return symbols;
}

bool skipAllowed(const std::vector<ExpandedSymbol>& symbols, std::size_t s) {
  if (s < 2) return false;
  const ExpandedSymbol& here = symbols[s];
  const ExpandedSymbol& before = symbols[s - 2];
  switch (here.kind) {
    case SymbolKind::token:
      return !(before.kind == SymbolKind::token && before.id == here.id);
    case SymbolKind::wildcard:
      return before.kind != SymbolKind::wildcard;
    case SymbolKind::blank:
      return false;
  }
  return false;
}

}  // namespace

std::vector<KeywordOccurrence> mergeOverlappingOccurrences(std::vector<KeywordOccurrence> found) {
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.startFrame < b.startFrame; });
  std::vector<KeywordOccurrence> merged;
  for (const KeywordOccurrence& occurrence : found) {
    if (!merged.empty() && merged.back().endFrame >= occurrence.startFrame) {
      KeywordOccurrence& last = merged.back();
      last =
          KeywordOccurrence{std::max(last.score, occurrence.score),
                            occurrence.score > last.score ? occurrence.startFrame : last.startFrame,
                            std::max(last.endFrame, occurrence.endFrame)};
    } else {
      merged.push_back(occurrence);
    }
  }
  return merged;
}

int nonWildcardCount(std::span<const int> keyword) {
  return static_cast<int>(
      std::count_if(keyword.begin(), keyword.end(), [](int id) { return id != wildcard; }));
}

AlignmentTables alignmentTables(const LogProbRows& logProbs, std::span<const int> keyword,
                                int blankId) {
  const std::size_t frames = logProbs.size();
  const std::size_t n = keyword.size();
  AlignmentTables out;
  out.rows = frames + 1;
  out.columns = n + 1;
  // Every cell past column 0 is written below; column 0 stays 0.
  out.scores.resize(out.rows * out.columns);
  out.startFrames.resize(out.rows * out.columns);
  out.endFrames.resize(out.rows * out.columns);
  if (n == 0) return out;

  const std::vector<ExpandedSymbol> symbols = expandSymbols(keyword);
  const std::size_t states = symbols.size();
  // A cell depends only on the row before it, so two rows of the working tables suffice. Each
  // row starts with two unreachable cells so that a skip from state 1 needs no test. The states
  // go in pairs, a keyword symbol and the blank after it: a blank never skips, shares the row's
  // one blank emission and keeps the frames it came with, and the pair's better cell is the
  // output of its column, written while both are at hand. The choice between predecessors is
  // made on values loaded beforehand, which the compiler turns into selects: on scores that
  // differ at random a branch would be mispredicted half the time. The start and end frames of a
  // cell travel together as one 64-bit value for the same reason.
  constexpr std::size_t pad = 2;
  const std::size_t width = states + pad;
  std::vector<float> alpha(2 * width, impossible);
  std::vector<std::uint64_t> cellFrames(2 * width, 0);
  // Per keyword symbol: its column (past every row's end for an unknown id or a wildcard, which
  // then read the fallback: impossible for a token, free for a wildcard), and 0 where it may be
  // reached by skipping the blank before it, -inf where not.
  struct SymbolColumn {
    std::size_t column;
    float fallback;
    float skipFloor;
  };
  std::vector<SymbolColumn> keywordColumns(n);
  for (std::size_t l = 1; l <= n; ++l) {
    const ExpandedSymbol& symbol = symbols[2 * l - 1];
    const bool token = symbol.kind == SymbolKind::token;
    keywordColumns[l - 1] = {
        token && symbol.id >= 0 ? static_cast<std::size_t>(symbol.id) : SIZE_MAX,
        token ? impossible : 0.0f, skipAllowed(symbols, 2 * l - 1) ? 0.0f : -INFINITY};
  }
  alpha[pad] = 0;

  const auto framesOf = [](int first, int last) {
    return static_cast<std::uint32_t>(first) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(last)) << 32;
  };
  const auto writeOutput = [&out](std::size_t cell, float score, std::uint64_t frames) {
    out.scores[cell] = score;
    out.startFrames[cell] = static_cast<int>(static_cast<std::uint32_t>(frames));
    out.endFrames[cell] = static_cast<int>(static_cast<std::uint32_t>(frames >> 32));
  };
  for (std::size_t l = 1; l <= n; ++l) writeOutput(l, impossible, 0);

  for (std::size_t t = 1; t < out.rows; ++t) {
    const std::vector<float>& row = logProbs[t - 1];
    const std::size_t rowWidth = row.size();
    const std::size_t previousOffset = ((t - 1) & 1) * width + pad;
    const std::size_t hereOffset = (t & 1) * width + pad;
    const float* previous = alpha.data() + previousOffset;
    const std::uint64_t* previousFrames = cellFrames.data() + previousOffset;
    float* here = alpha.data() + hereOffset;
    std::uint64_t* hereFrames = cellFrames.data() + hereOffset;
    const int frame = static_cast<int>(t);
    const std::uint64_t endsHereBits = static_cast<std::uint64_t>(static_cast<std::uint32_t>(frame))
                                       << 32;
    const float blankEmission =
        blankId >= 0 && static_cast<std::size_t>(blankId) < rowWidth ? row[blankId] : 0.0f;
    here[0] = 0;
    hereFrames[0] = framesOf(frame, 0);  // a keyword begun after this row starts at frame t
    std::size_t cell = t * out.columns;
    for (std::size_t l = 1; l <= n; ++l) {
      const SymbolColumn& symbol = keywordColumns[l - 1];
      const std::size_t s = 2 * l - 1;
      // The keyword symbol. Ties go to stay, then advance, then skip: each later candidate must
      // be strictly better. State 0 of the row before starts at t - 1, so an advance from it
      // starts there.
      const float emission = symbol.column < rowWidth ? row[symbol.column] : symbol.fallback;
      const float stay = previous[s];
      const float advance = previous[s - 1];
      const float skip = previous[s - 2] + symbol.skipFloor;
      const std::uint64_t stayFrames = previousFrames[s];
      const std::uint64_t advanceFrames = previousFrames[s - 1];
      const std::uint64_t skipFrames = previousFrames[s - 2];
      const bool advances = advance > stay;
      float chosen = advances ? advance : stay;
      std::uint64_t chosenFrames = advances ? advanceFrames : stayFrames;
      const bool skips = skip > chosen;
      chosen = skips ? skip : chosen;
      chosenFrames = skips ? skipFrames : chosenFrames;
      const bool reachable = chosen > unreachable;
      // The sum may run past the lowest float when the emission is impossible; keep it finite.
      const float symbolScore = reachable ? std::max(emission + chosen, impossible) : impossible;
      const std::uint64_t symbolFrames =
          reachable ? (chosenFrames & 0xffffffffu) | endsHereBits : 0;
      here[s] = symbolScore;
      hereFrames[s] = symbolFrames;

      // The blank after it: stay, or advance from the symbol's cell of the row before.
      const float blankStay = previous[s + 1];
      const std::uint64_t blankStayFrames = previousFrames[s + 1];
      const bool blankAdvances = stay > blankStay;
      const float blankChosen = blankAdvances ? stay : blankStay;
      const std::uint64_t blankChosenFrames = blankAdvances ? stayFrames : blankStayFrames;
      const bool blankReachable = blankChosen > unreachable;
      const float blankScore =
          blankReachable ? std::max(blankEmission + blankChosen, impossible) : impossible;
      const std::uint64_t blankFrames = blankReachable ? blankChosenFrames : 0;
      here[s + 1] = blankScore;
      hereFrames[s + 1] = blankFrames;

      // The first l symbols matched after t frames: the better of the pair, the symbol on ties.
      const bool symbolWins = symbolScore >= blankScore;
      writeOutput(++cell, symbolWins ? symbolScore : blankScore,
                  symbolWins ? symbolFrames : blankFrames);
    }
  }
  return out;
}

std::vector<KeywordOccurrence> findKeywordOccurrences(const LogProbRows& logProbs,
                                                      std::span<const int> keywordTokens,
                                                      bool mergeOverlapping, int blankId,
                                                      float threshold) {
  const std::size_t frames = logProbs.size();
  const std::size_t n = keywordTokens.size();
  if (n == 0 || frames == 0 || frames < n) return {};
  const AlignmentTables tables = alignmentTables(logProbs, keywordTokens, blankId);
  const int count = nonWildcardCount(keywordTokens);
  const float normalizer = count > 0 ? static_cast<float>(count) : 1.0f;
  const auto normalized = [&](std::size_t t) { return tables.score(t, n) / normalizer; };
  const auto occurrenceAt = [&](std::size_t t) {
    return KeywordOccurrence{normalized(t), tables.startFrame(t, n), tables.endFrame(t, n)};
  };

  std::vector<KeywordOccurrence> found;
  for (std::size_t t = n; t <= frames; ++t) {
    const float c = normalized(t);
    const float p = t > n ? normalized(t - 1) : impossible;
    const float q = t < frames ? normalized(t + 1) : impossible;
    if (c >= p && c > q && c >= threshold) found.push_back(occurrenceAt(t));
  }
  if (found.empty()) {
    std::size_t best = n;
    for (std::size_t t = n + 1; t <= frames; ++t) {
      if (normalized(t) > normalized(best)) best = t;
    }
    if (normalized(best) >= threshold) found.push_back(occurrenceAt(best));
  }
  if (!mergeOverlapping) return found;

  return mergeOverlappingOccurrences(std::move(found));
}

}  // namespace corvane::CtcDPAlgorithm
