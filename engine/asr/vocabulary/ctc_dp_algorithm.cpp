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
  // row starts with two unreachable cells so that a skip from state 1 needs no test. The choice
  // between predecessors is made on values loaded beforehand, which the compiler turns into
  // selects: on scores that differ at random a branch would be mispredicted half the time. The
  // start and end frames of a cell travel together as one 64-bit value for the same reason.
  constexpr std::size_t pad = 2;
  const std::size_t width = states + pad;
  std::vector<float> alpha(2 * width, impossible);
  std::vector<std::uint64_t> cellFrames(2 * width, 0);
  std::vector<std::size_t> columns(states);
  std::vector<float> fallbacks(states);
  std::vector<float> skipFloors(states);
  std::vector<char> blanks(states);
  for (std::size_t s = 0; s < states; ++s) {
    const ExpandedSymbol& symbol = symbols[s];
    const bool known = symbol.kind == SymbolKind::token   ? symbol.id >= 0
                       : symbol.kind == SymbolKind::blank ? blankId >= 0
                                                          : false;
    const int id = symbol.kind == SymbolKind::blank ? blankId : symbol.id;
    // A column past the row's end reads the fallback: impossible for a token, free otherwise.
    columns[s] = known ? static_cast<std::size_t>(id) : SIZE_MAX;
    fallbacks[s] = symbol.kind == SymbolKind::token ? impossible : 0.0f;
    skipFloors[s] = skipAllowed(symbols, s) ? 0.0f : -INFINITY;
    blanks[s] = symbol.kind == SymbolKind::blank;
  }
  alpha[pad] = 0;

  const auto framesOf = [](int first, int last) {
    return static_cast<std::uint32_t>(first) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(last)) << 32;
  };
  const auto writeOutputs = [&](std::size_t t, const float* a, const std::uint64_t* f) {
    for (std::size_t l = 1; l <= n; ++l) {
      const std::size_t token = 2 * l - 1;
      const std::size_t pick = a[token] >= a[token + 1] ? token : token + 1;
      const std::size_t cell = t * out.columns + l;
      out.scores[cell] = a[pick];
      out.startFrames[cell] = static_cast<int>(static_cast<std::uint32_t>(f[pick]));
      out.endFrames[cell] = static_cast<int>(static_cast<std::uint32_t>(f[pick] >> 32));
    }
  };
  writeOutputs(0, alpha.data() + pad, cellFrames.data() + pad);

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
    here[0] = 0;
    hereFrames[0] = framesOf(frame, 0);  // a keyword begun after this row starts at frame t
    for (std::size_t s = 1; s < states; ++s) {
      const float emission = columns[s] < rowWidth ? row[columns[s]] : fallbacks[s];
      const float stay = previous[s];
      const float advance = previous[s - 1];
      const float skip = previous[s - 2] + skipFloors[s];
      const std::uint64_t stayFrames = previousFrames[s];
      const std::uint64_t advanceFrames = previousFrames[s - 1];
      const std::uint64_t skipFrames = previousFrames[s - 2];
      // Ties go to stay, then advance, then skip: each later candidate must be strictly better.
      // State 0 of the row before starts at t - 1, so an advance from it starts there.
      const bool advances = advance > stay;
      float chosen = advances ? advance : stay;
      std::uint64_t chosenFrames = advances ? advanceFrames : stayFrames;
      const bool skips = skip > chosen;
      chosen = skips ? skip : chosen;
      chosenFrames = skips ? skipFrames : chosenFrames;
      const bool reachable = chosen > unreachable;
      const std::uint64_t endsHere = (chosenFrames & 0xffffffffu) |
                                     static_cast<std::uint64_t>(static_cast<std::uint32_t>(frame))
                                         << 32;
      // The sum may run past the lowest float when the emission is impossible; keep it finite.
      here[s] = reachable ? std::max(emission + chosen, impossible) : impossible;
      hereFrames[s] = reachable ? (blanks[s] ? chosenFrames : endsHere) : 0;
    }
    writeOutputs(t, here, hereFrames);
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
