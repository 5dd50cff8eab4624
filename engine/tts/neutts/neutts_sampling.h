#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvane {

// The draw of one NeuTTS-2E synthesis: the published SplitMix64 generator started at the
// caller's seed (0 included), each draw the top 53 bits of the next output as a double in
// [0, 1), rounded to the nearest float.
class NeuTtsRandomGenerator {
 public:
  explicit NeuTtsRandomGenerator(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next();
  float nextUniform();

 private:
  std::uint64_t state_;
};

// Top-k sampling over an unsorted table of k candidates, in the exact order that makes a seed
// repeat a synthesis: logits enter in ascending index order (never `excluded`, never NaN) by
// replacing the table's smallest entry; the weights are exp((logit - max) / temperature) in
// single precision, the temperature at least 1e-6. The generator advances once when the
// weights sum to a positive number; otherwise the first candidate is taken without a draw.
//
// k above the number of logits is cut to it, and a draw that runs past the table lands on its
// last filled candidate, so the result is always an index of `logits`. Nothing when no logit
// could enter (none is a number above minus infinity). `topK` must be at least 1.
std::optional<std::int64_t> sampleTopK(std::span<const float> logits, int topK,
                                       std::optional<std::int64_t> excluded,
                                       NeuTtsRandomGenerator& generator, float temperature);

}  // namespace corvane
