#include "engine/asr/vocabulary/ctc_dp_algorithm.h"

#include <algorithm>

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

float emission(const ExpandedSymbol& symbol, const std::vector<float>& row, int blankId) {
  switch (symbol.kind) {
    case SymbolKind::wildcard:
      return 0;
    case SymbolKind::blank:
      return blankId >= 0 && static_cast<std::size_t>(blankId) < row.size()
                 ? row[static_cast<std::size_t>(blankId)]
                 : 0.0f;
    case SymbolKind::token:
      return symbol.id >= 0 && static_cast<std::size_t>(symbol.id) < row.size()
                 ? row[static_cast<std::size_t>(symbol.id)]
                 : impossible;
  }
  return impossible;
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
  out.scores.assign(out.rows * out.columns, impossible);
  out.startFrames.assign(out.rows * out.columns, 0);
  out.endFrames.assign(out.rows * out.columns, 0);
  for (std::size_t t = 0; t < out.rows; ++t) out.scores[t * out.columns] = 0;
  if (n == 0) return out;

  const std::vector<ExpandedSymbol> symbols = expandSymbols(keyword);
  const std::size_t states = symbols.size();
  std::vector<float> alpha(out.rows * states, impossible);
  std::vector<int> start(out.rows * states, 0);
  std::vector<int> end(out.rows * states, 0);
  std::vector<char> skips(states);
  for (std::size_t s = 0; s < states; ++s) skips[s] = skipAllowed(symbols, s);
  for (std::size_t t = 0; t < out.rows; ++t) {
    alpha[t * states] = 0;
    start[t * states] = static_cast<int>(t);
  }

  for (std::size_t t = 1; t < out.rows; ++t) {
    const std::vector<float>& row = logProbs[t - 1];
    const std::size_t here = t * states;
    const std::size_t previous = (t - 1) * states;
    for (std::size_t s = 1; s < states; ++s) {
      const float stay = alpha[previous + s];
      const float advance = alpha[previous + s - 1];
      const float skip = skips[s] ? alpha[previous + s - 2] : impossible;
      std::size_t from = s;
      float chosen = stay;
      if (advance > stay) {
        from = skip > advance ? s - 2 : s - 1;
      } else if (skip > stay) {
        from = s - 2;
      }
      chosen = alpha[previous + from];
      if (chosen <= unreachable) {
        alpha[here + s] = impossible;
        continue;
      }
      // The sum may run past the lowest float when the emission is impossible; keep it finite.
      alpha[here + s] = std::max(emission(symbols[s], row, blankId) + chosen, impossible);
      start[here + s] = s == 1 && from == 0 ? static_cast<int>(t - 1) : start[previous + from];
      end[here + s] =
          symbols[s].kind == SymbolKind::blank ? end[previous + from] : static_cast<int>(t);
    }
  }

  for (std::size_t t = 0; t < out.rows; ++t) {
    for (std::size_t l = 1; l <= n; ++l) {
      const std::size_t token = t * states + 2 * l - 1;
      const std::size_t pick = alpha[token] >= alpha[token + 1] ? token : token + 1;
      const std::size_t cell = t * out.columns + l;
      out.scores[cell] = alpha[pick];
      out.startFrames[cell] = start[pick];
      out.endFrames[cell] = end[pick];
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
