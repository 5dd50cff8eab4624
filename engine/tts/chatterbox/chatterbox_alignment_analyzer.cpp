#include "engine/tts/chatterbox/chatterbox_alignment_analyzer.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

constexpr float kSuppressedLogit = -32768.0F;
constexpr float kForcedLogit = 32768.0F;
constexpr std::size_t kRecentTokenCount = 8;

std::size_t firstLargestIndex(const std::vector<float>& row) {
  std::size_t best = 0;
  for (std::size_t index = 1; index < row.size(); ++index) {
    // NaN never compares greater, so it never wins; an earlier NaN is overtaken by any number.
    if (row[index] > row[best] || (std::isnan(row[best]) && !std::isnan(row[index]))) {
      best = index;
    }
  }
  return best;
}

}  // namespace

void ChatterboxAlignmentAnalyzer::step(std::span<float> logits,
                                       std::span<const std::span<const float>> attentionRows,
                                       std::optional<int> token) {
  const int textCount = textEnd - textStart;
  const auto width = static_cast<std::size_t>(std::max(textCount, 0));
  for (std::span<const float> attention : attentionRows) {
    std::vector<float> row(width, 0.0F);
    const std::size_t end = std::min(attention.size(), static_cast<std::size_t>(textEnd));
    for (std::size_t key = static_cast<std::size_t>(textStart); key < end; ++key) {
      row[key - static_cast<std::size_t>(textStart)] = attention[key];
    }
    for (std::size_t index = static_cast<std::size_t>(currFramePos) + 1; index < width; ++index) {
      row[index] = 0;
    }
    alignment.push_back(std::move(row));
  }
  const std::size_t rowCount = alignment.size();
  const int cur = width == 0 ? 0 : static_cast<int>(firstLargestIndex(alignment.back()));
  const int jump = cur - textPosition;
  if (jump >= -3 && jump <= 6) textPosition = cur;

  if (!started) {
    float lateWeight = 0;
    for (std::size_t r = rowCount >= 2 ? rowCount - 2 : 0; r < rowCount; ++r) {
      for (std::size_t index = width >= 2 ? width - 2 : 0; index < width; ++index) {
        lateWeight = std::max(lateWeight, alignment[r][index]);
      }
    }
    float earlyWeight = 0;
    for (const std::vector<float>& row : alignment) {
      for (std::size_t index = 0; index < std::min<std::size_t>(4, width); ++index) {
        earlyWeight = std::max(earlyWeight, row[index]);
      }
    }
    started = lateWeight <= 0.1F && earlyWeight >= 0.5F;
  }

  complete = complete || textPosition >= textCount - 3;
  if (complete && !completedAt) completedAt = rowCount;
  bool longTail = false;
  bool alignmentRepetition = false;
  if (complete) {
    float tailSums[3] = {0, 0, 0};
    const std::size_t tailColumns = std::min<std::size_t>(3, width);
    float earlierTotal = 0;
    for (std::size_t r = *completedAt; r < rowCount; ++r) {
      const std::vector<float>& row = alignment[r];
      for (std::size_t column = 0; column < tailColumns; ++column) {
        tailSums[column] += row[width - tailColumns + column];
      }
      if (textCount > 5) {
        float earlier = 0;
        for (std::size_t index = 0; index < width - 5; ++index)
          earlier = std::max(earlier, row[index]);
        earlierTotal += earlier;
      }
    }
    longTail = *std::max_element(tailSums, tailSums + std::max<std::size_t>(tailColumns, 1)) >= 5;
    alignmentRepetition = textCount > 5 && earlierTotal > 5;
  }

  if (token) {
    generatedTokens.push_back(*token);
    if (generatedTokens.size() > kRecentTokenCount) {
      generatedTokens.erase(generatedTokens.begin(),
                            generatedTokens.end() - static_cast<std::ptrdiff_t>(kRecentTokenCount));
    }
  }
  const std::size_t reported = generatedTokens.size();
  const bool tokenRepetition =
      reported >= 3 && generatedTokens[reported - 1] == generatedTokens[reported - 2];

  const auto eos = static_cast<std::size_t>(eosIndex);
  if (textCount > 5 && cur < textCount - 3) logits[eos] = kSuppressedLogit;
  if (longTail || alignmentRepetition || tokenRepetition) {
    std::fill(logits.begin(), logits.end(), kSuppressedLogit);
    logits[eos] = kForcedLogit;
  }
  ++currFramePos;
}

}  // namespace corvane
