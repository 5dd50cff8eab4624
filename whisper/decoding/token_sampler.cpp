#include "whisper/decoding/token_sampler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"
#include "whisper/core/whisper_error.h"

namespace larkspur {

GreedyTokenSampler::GreedyTokenSampler(float temperature, std::int64_t eotToken,
                                       DecodingOptions decodingOptions,
                                       std::optional<std::uint32_t> seed)
    : temperature_(temperature == 0.0f ? 0.0f : temperature),
      eotToken_(eotToken),
      decodingOptions_(std::move(decodingOptions)),
      random_(seed ? *seed : std::random_device{}()) {
  if (!(temperature >= 0.0f)) {
    throw ferrowind::WhisperError(
        ferrowind::WhisperErrorKind::decodingFailed,
        "Sampling temperature must not be negative, got " +
            platform::text::significantDigitsText(static_cast<double>(temperature), 6));
  }
}

std::optional<GreedyTokenSampler::Sample> GreedyTokenSampler::sample(
    const platform::ml::MLMultiArray& logits) {
  if (logits.dataType() != platform::ml::MLMultiArrayDataType::float32 || logits.shape().empty()) {
    throw ferrowind::WhisperError(ferrowind::WhisperErrorKind::decodingLogitsFailed,
                                  "Unable to decode logits");
  }
  const float* data = logits.data<float>();
  const std::int64_t stride = logits.strides().back();
  const std::int64_t size = logits.shape().back();
  const auto at = [&](std::int64_t i) { return data[i * stride]; };

  std::int64_t best = -1;
  float bestLogit = -std::numeric_limits<float>::infinity();
  for (std::int64_t i = 0; i < size; ++i) {
    if (at(i) > bestLogit) {
      bestLogit = at(i);
      best = i;
    }
  }
  if (best < 0) return std::nullopt;
  const double scale = temperature_ == 0.0f ? 1.0 : 1.0 / temperature_;
  // Log of the softmax's normaliser at this temperature, shifted by the largest logit.
  double sum = 0;
  for (std::int64_t i = 0; i < size; ++i) sum += std::exp((double(at(i)) - bestLogit) * scale);
  const double logNormaliser = std::log(sum);
  const auto logProbability = [&](std::int64_t i) {
    return static_cast<float>((double(at(i)) - bestLogit) * scale - logNormaliser);
  };
  if (temperature_ == 0.0f) return Sample{best, logProbability(best)};

  const std::int64_t k = std::clamp<std::int64_t>(decodingOptions_.topK, 1, size);
  topIndexes_.resize(static_cast<std::size_t>(size));
  for (std::int64_t i = 0; i < size; ++i) topIndexes_[i] = i;
  std::partial_sort(topIndexes_.begin(), topIndexes_.begin() + k, topIndexes_.end(),
                    [&](std::int64_t a, std::int64_t b) { return at(a) > at(b); });
  double total = 0;
  for (std::int64_t j = 0; j < k; ++j) total += std::exp(double(logProbability(topIndexes_[j])));
  const double threshold = std::uniform_real_distribution<double>(0.0, total)(random_);
  std::int64_t chosen = topIndexes_[0];
  double running = 0;
  for (std::int64_t j = 0; j < k; ++j) {
    running += std::exp(double(logProbability(topIndexes_[j])));
    if (running > threshold) {
      chosen = topIndexes_[j];
      break;
    }
  }
  return Sample{chosen, logProbability(chosen)};
}

SamplingResult GreedyTokenSampler::update(const std::vector<std::int64_t>& tokens,
                                          const platform::ml::MLMultiArray& logits,
                                          const std::vector<float>& logProbs) {
  SamplingResult result{tokens, logProbs, false};
  const auto drawn = sample(logits);
  if (!drawn) {
    // Nothing may be sampled: the window ends here rather than on an arbitrary token.
    result.tokens.push_back(eotToken_);
    result.logProbs.push_back(-std::numeric_limits<float>::infinity());
    result.completed = true;
    return result;
  }
  result.tokens.push_back(drawn->token);
  result.logProbs.push_back(drawn->logprob);
  result.completed = drawn->token == eotToken_;
  return result;
}

SamplingResult GreedyTokenSampler::finalize(const std::vector<std::int64_t>& tokens,
                                            const std::vector<float>& logProbs) {
  SamplingResult result{tokens, logProbs, true};
  if (tokens.empty() || tokens.back() != eotToken_) {
    result.tokens.push_back(eotToken_);
    result.logProbs.push_back(0);
  }
  return result;
}

}  // namespace larkspur
