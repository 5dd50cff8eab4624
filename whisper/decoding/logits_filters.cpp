#include "whisper/decoding/logits_filters.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ml/ml_multi_array.h"
#include "whisper/core/logging.h"
#include "whisper/core/ml_multi_array_helpers.h"

namespace larkspur {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr float kSuppressed = -std::numeric_limits<float>::infinity();

// The logits of a [1, 1, V] float32 array: V and a stepped view of its last dimension.
struct LogitsView {
  float* data = nullptr;
  std::int64_t stride = 1;
  std::int64_t size = 0;

  static LogitsView of(const MLMultiArray& logits) {
    if (logits.dataType() != MLMultiArrayDataType::float32 || logits.shape().empty()) {
      ferrowind::Logging::error("Logits filters take float32 logits; these are left as they are");
      return {};
    }
    return {logits.data<float>(), logits.strides().back(), logits.shape().back()};
  }
  float at(std::int64_t id) const { return data[id * stride]; }
  void suppress(std::int64_t id) const {
    if (id >= 0 && id < size) data[id * stride] = kSuppressed;
  }
};

}  // namespace

SuppressTokensFilter::SuppressTokensFilter(std::vector<std::int64_t> suppressTokens)
    : suppressTokens_(std::move(suppressTokens)) {}

MLMultiArray& SuppressTokensFilter::filterLogits(MLMultiArray& logits,
                                                 std::span<const std::int64_t>) const {
  const LogitsView view = LogitsView::of(logits);
  for (const std::int64_t id : suppressTokens_) view.suppress(id);
  return logits;
}

SuppressBlankFilter::SuppressBlankFilter(const SpecialTokens& specialTokens,
                                         std::int64_t sampleBegin)
    : specialTokens_(specialTokens), sampleBegin_(sampleBegin) {}

MLMultiArray& SuppressBlankFilter::filterLogits(MLMultiArray& logits,
                                                std::span<const std::int64_t> tokens) const {
  if (static_cast<std::int64_t>(tokens.size()) != sampleBegin_) return logits;
  const LogitsView view = LogitsView::of(logits);
  view.suppress(specialTokens_.whitespaceToken);
  view.suppress(specialTokens_.endToken);
  return logits;
}

TimestampRulesFilter::TimestampRulesFilter(const SpecialTokens& specialTokens,
                                           std::int64_t sampleBegin,
                                           std::optional<std::int64_t> maxInitialTimestampIndex,
                                           bool isModelMultilingual)
    : specialTokens_(specialTokens),
      sampleBegin_(sampleBegin),
      maxInitialTimestampIndex_(maxInitialTimestampIndex),
      isModelMultilingual_(isModelMultilingual) {}

std::optional<std::int64_t> TimestampRulesFilter::sampleBegin(
    std::span<const std::int64_t> tokens) const {
  if (!isModelMultilingual_) return sampleBegin_;
  const std::size_t searched = std::min<std::size_t>(tokens.size(), 3);
  for (std::size_t p = 0; p < searched; ++p) {
    if (tokens[p] == specialTokens_.transcribeToken || tokens[p] == specialTokens_.translateToken) {
      return std::max(static_cast<std::int64_t>(p) + 1, sampleBegin_);
    }
  }
  return std::nullopt;
}

MLMultiArray& TimestampRulesFilter::filterLogits(MLMultiArray& logits,
                                                 std::span<const std::int64_t> tokens) const {
  const auto begin = sampleBegin(tokens);
  const auto n = static_cast<std::int64_t>(tokens.size());
  if (!begin || n < *begin) return logits;
  const std::int64_t s = *begin;
  const LogitsView view = LogitsView::of(logits);
  if (view.data == nullptr) return logits;
  const std::int64_t timeBegin = specialTokens_.timeTokenBegin;
  const auto suppressRange = [&](std::int64_t from, std::int64_t to) {
    ferrowind::fillLastDimension(logits, from, to, kSuppressed);
  };

  view.suppress(specialTokens_.noTimestampsToken);
  if (n > s) {
    const bool lastTokenIsTime = tokens[n - 1] >= timeBegin;
    const bool tokenBeforeLastIsTime = n - s < 2 || tokens[n - 2] >= timeBegin;
    if (lastTokenIsTime && tokenBeforeLastIsTime) {
      suppressRange(timeBegin, view.size);
    } else if (lastTokenIsTime) {
      suppressRange(0, specialTokens_.endToken);
    }
    std::optional<std::int64_t> lastTimestamp;
    for (std::int64_t i = s; i < n; ++i) {
      if (tokens[i] >= timeBegin) lastTimestamp = tokens[i];
    }
    if (lastTimestamp) {
      // The closing timestamp of a pair may repeat the opening one; any later one must advance.
      const bool closesAPair = lastTokenIsTime && !tokenBeforeLastIsTime;
      suppressRange(timeBegin, closesAPair ? *lastTimestamp : *lastTimestamp + 1);
    }
  }
  if (timestampsOutweighText(logits, timeBegin)) suppressRange(0, timeBegin);
  return logits;
}

bool TimestampRulesFilter::timestampsOutweighText(const MLMultiArray& logits,
                                                  std::int64_t timeTokenBegin) {
  const LogitsView view = LogitsView::of(logits);
  if (view.data == nullptr) return false;
  const std::int64_t k = std::clamp<std::int64_t>(timeTokenBegin, 0, view.size);
  // The shared normaliser of the log-softmax cancels out of the comparison, so the test runs on
  // the logits themselves: log-sum-exp of the timestamps against the largest text logit.
  float textMax = -std::numeric_limits<float>::infinity();
  for (std::int64_t i = 0; i < k; ++i) textMax = std::max(textMax, view.at(i));
  float timeMax = -std::numeric_limits<float>::infinity();
  for (std::int64_t i = k; i < view.size; ++i) timeMax = std::max(timeMax, view.at(i));
  if (std::isinf(timeMax) && timeMax < 0) return false;
  double sum = 0;
  for (std::int64_t i = k; i < view.size; ++i) sum += std::exp(double(view.at(i)) - timeMax);
  const double timeLogSumExp = timeMax + std::log(sum);
  return timeLogSumExp > textMax;
}

LanguageLogitsFilter::LanguageLogitsFilter(
    const std::unordered_set<std::int64_t>& allLanguageTokens, std::int64_t logitsDim,
    std::int64_t sampleBegin)
    : sampleBegin_(sampleBegin) {
  for (std::int64_t i = 0; i < logitsDim; ++i) {
    if (!allLanguageTokens.contains(i)) nonLanguageTokenIndexes_.push_back(i);
  }
}

MLMultiArray& LanguageLogitsFilter::filterLogits(MLMultiArray& logits,
                                                 std::span<const std::int64_t> tokens) const {
  if (static_cast<std::int64_t>(tokens.size()) < sampleBegin_) return logits;
  const LogitsView view = LogitsView::of(logits);
  for (const std::int64_t id : nonLanguageTokenIndexes_) view.suppress(id);
  return logits;
}

}  // namespace larkspur
