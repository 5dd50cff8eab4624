#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace corvane {

// Buffers a synthesis keeps across its sampling steps, so a step allocates nothing once they
// have grown to the vocabulary's size.
struct TokenSamplingScratch {
  std::vector<std::int32_t> order;
  std::vector<float> values;
  std::vector<std::uint8_t> seen;
};

// The multilingual engine's draw: repetition penalty on each distinct id of `history`,
// temperature (at least 1e-6), softmax, min-p and top-p cuts, then one draw from `rngState`.
// `logits` ends up holding the final probabilities.
int sampleMultilingualToken(std::span<float> logits, std::span<const int> history,
                            std::uint64_t& rngState, float temperature, float repetitionPenalty,
                            float minP, float topP, TokenSamplingScratch& scratch);

// The Nano engine's draw: temperature, top-k, top-p, then the repetition penalty on what
// survived, then one draw from the unnormalized softmax weights. `scores` is overwritten.
int sampleNanoToken(std::span<float> scores, std::span<const int> history, int topK,
                    float temperature, float topP, float repetitionPenalty, std::uint64_t& rngState,
                    TokenSamplingScratch& scratch);

}  // namespace corvane
