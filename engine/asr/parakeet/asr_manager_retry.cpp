#include <algorithm>
#include <cmath>

#include "engine/asr/parakeet/asr_manager.h"
#include "engine/asr/parakeet/asr_manager_installed.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

constexpr int retryMinimumSamples = 32000;
constexpr float retryMinimumRootMeanSquare = 0.003f;
constexpr std::size_t retryMinimumTokens = 2;
constexpr float retryMinimumMeanConfidence = 0.7f;

bool decodedNothing(const TdtHypothesis& hypothesis) {
  return hypothesis.ySequence.empty() && hypothesis.suppressedTokens.empty();
}

}  // namespace

bool AsrManager::qualifiesForEmptyDecodeRetry(std::span<const float> samples, int validLength) {
  const std::size_t count =
      std::min(samples.size(), static_cast<std::size_t>(std::max(validLength, 0)));
  if (count < static_cast<std::size_t>(retryMinimumSamples)) return false;
  double sumOfSquares = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const float square = samples[i] * samples[i];
    sumOfSquares += static_cast<double>(square);
  }
  return std::sqrt(sumOfSquares / static_cast<double>(count)) >=
         static_cast<double>(retryMinimumRootMeanSquare);
}

bool AsrManager::acceptsRetryHypothesis(const TdtHypothesis& hypothesis) {
  if (hypothesis.ySequence.size() < retryMinimumTokens || hypothesis.tokenConfidences.empty()) {
    return false;
  }
  float sum = 0;
  for (const float confidence : hypothesis.tokenConfidences) sum += confidence;
  return sum / static_cast<float>(hypothesis.tokenConfidences.size()) >= retryMinimumMeanConfidence;
}

AsrManager::InferenceResult AsrManager::decodeWithLengthPolicyRetry(
    std::span<const float> samples, const InferencePassOptions& options,
    TdtDecoderState& decoderState, std::stop_token stop) {
  const int validLength = options.validSampleCount.value_or(static_cast<int>(samples.size()));
  std::optional<TdtDecoderState> snapshot;
  if (installed()->retriesEmptyDecodes() && qualifiesForEmptyDecodeRetry(samples, validLength)) {
    snapshot = TdtDecoderState::makeCopy(decoderState);
  }
  InferenceResult first =
      runInferencePass(samples, options, InferenceLengthPolicy(), decoderState, stop);
  if (!decodedNothing(first.hypothesis) || !snapshot) return first;
  return retryEmptyDecode(samples, options, *snapshot, decoderState, std::move(first), stop);
}

AsrManager::InferenceResult AsrManager::retryEmptyDecode(std::span<const float> samples,
                                                         const InferencePassOptions& options,
                                                         const TdtDecoderState& snapshot,
                                                         TdtDecoderState& decoderState,
                                                         InferenceResult first,
                                                         std::stop_token stop) {
  const int validLength = options.validSampleCount.value_or(static_cast<int>(samples.size()));
  for (const InferenceLengthPolicy policy : InferenceLengthPolicy::retryOrder()) {
    TdtDecoderState attemptState = TdtDecoderState::makeCopy(snapshot);
    InferenceResult attempt = runInferencePass(samples, options, policy, attemptState, stop);
    if (!acceptsRetryHypothesis(attempt.hypothesis)) continue;
    // The seconds are always counted at 16 kHz, as the issue this recovers from was filed.
    logger_.info("Empty decode of " + platform::text::fixedPointText(validLength / 16000.0, 1) +
                 " s of speech recovered with the " + policy.description() +
                 " length policy (#909): " + std::to_string(attempt.hypothesis.ySequence.size()) +
                 " tokens");
    decoderState = std::move(attemptState);
    return attempt;
  }
  return first;
}

}  // namespace corvane
