#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace corvane {

// Where a keyword, given as CTC token ids, occurs in a matrix of per-frame log-probabilities. The
// keyword may start at any frame at no cost, so the best-fitting span of frames is scored rather
// than the whole recording. The id -1 is a wildcard matching one or more frames of anything.
namespace CtcDPAlgorithm {

// The lowest finite float; at or below half of it a cell counts as unreachable.
inline constexpr float impossible = std::numeric_limits<float>::lowest();
inline constexpr int wildcard = -1;

struct KeywordOccurrence {
  float score = 0;
  // The frame of the first emitted keyword symbol, and one past the last token or wildcard frame.
  int startFrame = 0;
  int endFrame = 0;

  bool operator==(const KeywordOccurrence&) const = default;
};

// (T + 1) × (N + 1) tables: entry [t][l] describes the best path that has matched the first l
// keyword symbols after t frames.
struct AlignmentTables {
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::vector<float> scores;
  std::vector<int> startFrames;
  std::vector<int> endFrames;

  float score(std::size_t t, std::size_t l) const { return scores[t * columns + l]; }
  int startFrame(std::size_t t, std::size_t l) const { return startFrames[t * columns + l]; }
  int endFrame(std::size_t t, std::size_t l) const { return endFrames[t * columns + l]; }
};

using LogProbRows = std::vector<std::vector<float>>;

// A negative blank id, or one outside a row, makes the blank free in that row.
AlignmentTables alignmentTables(const LogProbRows& logProbs, std::span<const int> keyword,
                                int blankId);

// The number of ids other than the wildcard.
int nonWildcardCount(std::span<const int> keyword);

// Sorted by start frame (stable); an occurrence that starts at or before the end of the last kept
// one is folded into it (higher score, its start frame, the later end).
std::vector<KeywordOccurrence> mergeOverlappingOccurrences(std::vector<KeywordOccurrence> found);

std::vector<KeywordOccurrence> findKeywordOccurrences(const LogProbRows& logProbs,
                                                      std::span<const int> keywordTokens,
                                                      bool mergeOverlapping, int blankId,
                                                      float threshold);

}  // namespace CtcDPAlgorithm
}  // namespace corvane
