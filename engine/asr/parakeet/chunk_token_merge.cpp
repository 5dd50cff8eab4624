// Joins the token lists of overlapping chunks without losing or doubling words at the seam.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/asr/parakeet/chunk_frames.h"
#include "engine/asr/parakeet/chunk_pieces.h"
#include "engine/asr/parakeet/chunk_processor.h"
#include "engine/asr/parakeet/longest_common_subsequence.h"
#include "platform/text/text_case.h"

namespace corvane {
namespace {

using chunk_frames::microsecondsPerFrame;

// A token of an overlap region with its position in its whole list. Every token counts as one
// frame long: it starts at its timestamp and ends one frame later.
struct IndexedToken {
  std::size_t index = 0;
  ChunkToken token;
};

struct MatchPair {
  std::size_t left = 0;
  std::size_t right = 0;
};

using Tokens = std::vector<ChunkToken>;

void append(Tokens& result, const Tokens& source, std::size_t from, std::size_t to) {
  if (from < to) result.insert(result.end(), source.begin() + from, source.begin() + to);
}

// Joins along matched pairs (positions in the whole lists).
Tokens mergeUsingMatches(const Tokens& left, const Tokens& right,
                         const std::vector<MatchPair>& pairs,
                         const std::optional<ChunkProcessor::WordBoundarySet>& boundaries) {
  const auto isBoundary = [&](const ChunkToken& token) {
    return boundaries->contains(token.token);
  };
  Tokens result;
  append(result, left, 0, pairs.front().left);
  for (std::size_t n = 0; n < pairs.size(); ++n) {
    result.push_back(left[pairs[n].left]);
    if (n + 1 == pairs.size()) break;
    const std::size_t leftGap =
        pairs[n + 1].left > pairs[n].left + 1 ? pairs[n + 1].left - pairs[n].left - 1 : 0;
    const std::size_t rightGap =
        pairs[n + 1].right > pairs[n].right + 1 ? pairs[n + 1].right - pairs[n].right - 1 : 0;
    if (rightGap > leftGap) {
      append(result, right, pairs[n].right + 1, pairs[n + 1].right);
    } else {
      append(result, left, pairs[n].left + 1, pairs[n].left + 1 + leftGap);
    }
  }

  const MatchPair last = pairs.back();
  const std::size_t nextRight = last.right + 1;
  if (nextRight >= right.size()) return result;
  if (!boundaries || isBoundary(right[nextRight])) {
    append(result, right, nextRight, right.size());
    return result;
  }

  // The right side goes on inside a word that began before the last match: restart that word
  // from the right side when both sides know where it began.
  std::optional<std::size_t> rightWordStart;
  for (std::size_t p = last.right + 1; p-- > 0;) {
    if (isBoundary(right[p])) {
      rightWordStart = p;
      break;
    }
  }
  const auto resultWordStart = std::find_if(result.rbegin(), result.rend(), isBoundary);
  if (rightWordStart && resultWordStart != result.rend()) {
    result.erase(std::next(resultWordStart).base(), result.end());
    append(result, right, *rightWordStart, right.size());
    return result;
  }

  std::size_t leftEnd = last.left + 1;
  while (leftEnd < left.size() && !isBoundary(left[leftEnd])) ++leftEnd;
  append(result, left, last.left + 1, leftEnd);
  std::size_t rightFrom = nextRight;
  while (rightFrom < right.size() && !isBoundary(right[rightFrom])) ++rightFrom;
  append(result, right, rightFrom == right.size() ? nextRight : rightFrom, right.size());
  return result;
}

// Cuts both lists at the midpoint of the region between the left's end and the right's start,
// moved forward to word starts when they are known.
Tokens midpointCut(const Tokens& left, const Tokens& right,
                   const std::optional<ChunkProcessor::WordBoundarySet>& boundaries) {
  // Twice the midpoint frame, so a token at the exact midpoint needs no fraction.
  const std::int64_t doubledMidpoint =
      static_cast<std::int64_t>(left.back().timestamp) + 1 + right.front().timestamp;
  const auto firstAtOrAfterMidpoint = [&](const Tokens& tokens) {
    std::size_t cut = 0;
    while (cut < tokens.size() &&
           2 * static_cast<std::int64_t>(tokens[cut].timestamp) < doubledMidpoint) {
      ++cut;
    }
    return cut;
  };
  const auto nextBoundary = [&](const Tokens& tokens, std::size_t from) {
    while (from < tokens.size() && !boundaries->contains(tokens[from].token)) ++from;
    return from;
  };
  std::size_t leftCut = firstAtOrAfterMidpoint(left);
  std::size_t rightCut = firstAtOrAfterMidpoint(right);
  if (boundaries) {
    if (leftCut > 0 && leftCut < left.size()) leftCut = nextBoundary(left, leftCut);
    if (rightCut < right.size()) {
      const std::size_t moved = nextBoundary(right, rightCut);
      if (moved < right.size()) rightCut = moved;
    }
  }
  Tokens result;
  result.reserve(leftCut + right.size() - rightCut);
  append(result, left, 0, leftCut);
  append(result, right, rightCut, right.size());
  return result;
}

}  // namespace

std::vector<ChunkToken> ChunkProcessor::mergeChunkTokens(
    const std::vector<ChunkToken>& left, const std::vector<ChunkToken>& right,
    const std::optional<WordBoundarySet>& wordBoundaries,
    const std::optional<CaseVariantMap>& caseVariants) const {
  if (left.empty()) return right;
  if (right.empty()) return left;

  // Times in microseconds on whole frames, so the comparisons below are exact.
  const std::int64_t overlap = chunk_frames::microseconds(overlapSeconds_);
  const std::int64_t leftEnd =
      (static_cast<std::int64_t>(left.back().timestamp) + 1) * microsecondsPerFrame;
  const std::int64_t rightStart =
      static_cast<std::int64_t>(right.front().timestamp) * microsecondsPerFrame;
  if (rightStart >= leftEnd) {
    Tokens joined = left;
    joined.insert(joined.end(), right.begin(), right.end());
    return joined;
  }

  std::vector<IndexedToken> leftOverlap;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const std::int64_t end =
        (static_cast<std::int64_t>(left[i].timestamp) + 1) * microsecondsPerFrame;
    if (end > rightStart - overlap) leftOverlap.push_back({i, left[i]});
  }
  std::vector<IndexedToken> rightOverlap;
  for (std::size_t i = 0; i < right.size(); ++i) {
    const std::int64_t start = static_cast<std::int64_t>(right[i].timestamp) * microsecondsPerFrame;
    if (start < leftEnd + overlap) rightOverlap.push_back({i, right[i]});
  }
  if (leftOverlap.size() < 2 || rightOverlap.size() < 2) {
    return midpointCut(left, right, wordBoundaries);
  }

  const bool hasCaseVariants = caseVariants && !caseVariants->empty();
  const auto tokensMatch = [&](const IndexedToken& a, const IndexedToken& b) {
    bool sameToken = a.token.token == b.token.token;
    if (!sameToken && hasCaseVariants) {
      const auto first = caseVariants->find(a.token.token);
      const auto second = caseVariants->find(b.token.token);
      sameToken = first != caseVariants->end() && second != caseVariants->end() &&
                  first->second == second->second;
    }
    // Closer than half the overlap: twice the distance below the whole overlap.
    const std::int64_t distance =
        std::llabs(static_cast<std::int64_t>(a.token.timestamp) - b.token.timestamp) *
        microsecondsPerFrame;
    return sameToken && 2 * distance < overlap;
  };

  // The longest run of consecutive matches; the first found wins among equally long ones.
  std::size_t runLeft = 0;
  std::size_t runRight = 0;
  std::size_t runLength = 0;
  for (std::size_t k = 0; k < leftOverlap.size(); ++k) {
    for (std::size_t r = 0; r < rightOverlap.size(); ++r) {
      std::size_t length = 0;
      while (k + length < leftOverlap.size() && r + length < rightOverlap.size() &&
             tokensMatch(leftOverlap[k + length], rightOverlap[r + length])) {
        ++length;
      }
      if (length > runLength) {
        runLeft = k;
        runRight = r;
        runLength = length;
      }
    }
  }
  const std::size_t required = leftOverlap.size() < 4 ? 1 : leftOverlap.size() / 2;

  std::vector<MatchPair> pairs;
  if (runLength >= required) {
    for (std::size_t j = 0; j < runLength; ++j) {
      pairs.push_back({leftOverlap[runLeft + j].index, rightOverlap[runRight + j].index});
    }
  } else {
    for (const SequenceMatch& match :
         longestCommonSubsequence(leftOverlap, rightOverlap, tokensMatch)) {
      pairs.push_back({leftOverlap[static_cast<std::size_t>(match.leftStartIndex)].index,
                       rightOverlap[static_cast<std::size_t>(match.rightStartIndex)].index});
    }
  }
  if (pairs.empty()) return midpointCut(left, right, wordBoundaries);
  return mergeUsingMatches(left, right, pairs, wordBoundaries);
}

std::optional<ChunkProcessor::WordBoundarySet> ChunkProcessor::wordBoundaryTokenIds(
    const Vocabulary& vocabulary) {
  if (vocabulary.empty()) return std::nullopt;
  WordBoundarySet boundaries;
  for (const auto& [id, piece] : vocabulary) {
    if (piece.empty()) continue;
    if (chunk_pieces::startsWord(piece) || chunk_pieces::isPurePunctuation(piece)) {
      boundaries.insert(id);
    }
  }
  return boundaries;
}

std::optional<ChunkProcessor::CaseVariantMap> ChunkProcessor::tokenIdsByLowercasedPiece(
    const Vocabulary& vocabulary) {
  if (vocabulary.empty()) return std::nullopt;
  std::unordered_map<std::string, std::vector<int>> groups;
  for (const auto& [id, piece] : vocabulary) {
    groups[platform::text::lowercased(piece)].push_back(id);
  }
  CaseVariantMap variants;
  for (const auto& [key, ids] : groups) {
    if (ids.size() < 2) continue;
    // The vocabulary is ordered by id, so the group is too: its front is its smallest id.
    int canonical = ids.front();
    for (const int id : ids) {
      if (vocabulary.at(id) == key) {
        canonical = id;
        break;
      }
    }
    for (const int id : ids) variants[id] = canonical;
  }
  if (variants.empty()) return std::nullopt;
  return variants;
}

std::vector<ChunkToken> ChunkProcessor::enforceMonotonicTimestamps(std::vector<ChunkToken> tokens) {
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    tokens[i].timestamp = std::max(tokens[i].timestamp, tokens[i - 1].timestamp);
  }
  return tokens;
}

}  // namespace corvane
