#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "whisper/decoding/decoding_options.h"

namespace platform::ml {
class MLMultiArray;
}

namespace larkspur {

struct SamplingResult {
  std::vector<std::int64_t> tokens;
  std::vector<float> logProbs;
  bool completed = false;

  friend bool operator==(const SamplingResult&, const SamplingResult&) = default;
};

// Turns one step's filtered logits into the next token and its log-probability.
class TokenSampling {
 public:
  virtual ~TokenSampling() = default;
  virtual SamplingResult update(const std::vector<std::int64_t>& tokens,
                                const platform::ml::MLMultiArray& logits,
                                const std::vector<float>& logProbs) = 0;
  virtual SamplingResult finalize(const std::vector<std::int64_t>& tokens,
                                  const std::vector<float>& logProbs) = 0;
};

// The most likely token at temperature 0; otherwise a draw among the topK most likely tokens of
// the softmax at that temperature. Logits with every token suppressed end the list with the end
// token. Keeps its working buffers between steps, so a step allocates nothing but the result.
class GreedyTokenSampler final : public TokenSampling {
 public:
  // Throws ferrowind::WhisperError(decodingFailed) for a negative or not-a-number temperature:
  // dividing by it would favour the least likely tokens.
  GreedyTokenSampler(float temperature, std::int64_t eotToken, DecodingOptions decodingOptions,
                     std::optional<std::uint32_t> seed = std::nullopt);

  float temperature() const { return temperature_; }
  std::int64_t eotToken() const { return eotToken_; }
  const DecodingOptions& decodingOptions() const { return decodingOptions_; }

  struct Sample {
    std::int64_t token;
    float logprob;
  };
  // None when every logit is minus infinity (or not a number).
  std::optional<Sample> sample(const platform::ml::MLMultiArray& logits);

  SamplingResult update(const std::vector<std::int64_t>& tokens,
                        const platform::ml::MLMultiArray& logits,
                        const std::vector<float>& logProbs) override;
  SamplingResult finalize(const std::vector<std::int64_t>& tokens,
                          const std::vector<float>& logProbs) override;

 private:
  float temperature_;
  std::int64_t eotToken_;
  DecodingOptions decodingOptions_;
  std::mt19937 random_;
  std::vector<std::int64_t> topIndexes_;
};

}  // namespace larkspur
