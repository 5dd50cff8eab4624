#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "whisper/decoding/special_tokens.h"

namespace platform::ml {
class MLMultiArray;
}

namespace larkspur {

// One rule that takes tokens out of the next step's choice by writing minus infinity into their
// logits (a float32 [1, 1, V] array); it never raises a logit. Ids outside [0, V) are never
// written, whatever a tokenizer or the options hold. Filters keep no mutable state.
class LogitsFiltering {
 public:
  virtual ~LogitsFiltering() = default;
  virtual platform::ml::MLMultiArray& filterLogits(platform::ml::MLMultiArray& logits,
                                                   std::span<const std::int64_t> tokens) const = 0;
};

// A fixed list of tokens that are never sampled.
class SuppressTokensFilter final : public LogitsFiltering {
 public:
  explicit SuppressTokensFilter(std::vector<std::int64_t> suppressTokens);
  platform::ml::MLMultiArray& filterLogits(platform::ml::MLMultiArray& logits,
                                           std::span<const std::int64_t> tokens) const override;
  const std::vector<std::int64_t>& suppressTokens() const { return suppressTokens_; }

 private:
  std::vector<std::int64_t> suppressTokens_;
};

// Neither a blank nor the end token as the first sampled token (the one at `sampleBegin`).
class SuppressBlankFilter final : public LogitsFiltering {
 public:
  SuppressBlankFilter(const SpecialTokens& specialTokens, std::int64_t sampleBegin);
  platform::ml::MLMultiArray& filterLogits(platform::ml::MLMultiArray& logits,
                                           std::span<const std::int64_t> tokens) const override;

 private:
  SpecialTokens specialTokens_;
  std::int64_t sampleBegin_;
};

// The grammar of timestamp tokens: they come in pairs, never decrease, and win over the text
// when their total probability beats the likeliest text token.
class TimestampRulesFilter final : public LogitsFiltering {
 public:
  TimestampRulesFilter(const SpecialTokens& specialTokens, std::int64_t sampleBegin,
                       std::optional<std::int64_t> maxInitialTimestampIndex,
                       bool isModelMultilingual);
  platform::ml::MLMultiArray& filterLogits(platform::ml::MLMultiArray& logits,
                                           std::span<const std::int64_t> tokens) const override;

  // Where sampling starts in `tokens`: after the task token for a multilingual model (none when
  // the first three tokens hold no task token).
  std::optional<std::int64_t> sampleBegin(std::span<const std::int64_t> tokens) const;
  // Whether the timestamps' total probability beats the likeliest token below timeTokenBegin.
  static bool timestampsOutweighText(const platform::ml::MLMultiArray& logits,
                                     std::int64_t timeTokenBegin);
  std::optional<std::int64_t> maxInitialTimestampIndex() const { return maxInitialTimestampIndex_; }

 private:
  SpecialTokens specialTokens_;
  std::int64_t sampleBegin_;
  std::optional<std::int64_t> maxInitialTimestampIndex_;
  bool isModelMultilingual_;
};

// Only language tokens, for language detection.
class LanguageLogitsFilter final : public LogitsFiltering {
 public:
  LanguageLogitsFilter(const std::unordered_set<std::int64_t>& allLanguageTokens,
                       std::int64_t logitsDim, std::int64_t sampleBegin);
  platform::ml::MLMultiArray& filterLogits(platform::ml::MLMultiArray& logits,
                                           std::span<const std::int64_t> tokens) const override;

 private:
  std::int64_t sampleBegin_;
  std::vector<std::int64_t> nonLanguageTokenIndexes_;
};

}  // namespace larkspur
