#pragma once

#include <optional>
#include <vector>

#include "engine/asr/parakeet/tdt_decoder_state.h"

namespace corvane {

// What one TDT decode found. The four token lists run in parallel, and so do the two
// suppressed lists.
struct TdtHypothesis {
  // Sum of the kept tokens' confidences; 0 when none.
  float score = 0;
  // Kept token ids in decoding order.
  std::vector<int> ySequence;
  // The incoming state; it shares the LSTM arrays that the decode updated in place.
  std::optional<TdtDecoderState> decState;
  // Global encoder frame of each kept token.
  std::vector<int> timestamps;
  // Duration of each kept token in frames.
  std::vector<int> tokenDurations;
  // Confidence of each kept token, in [0, 1].
  std::vector<float> tokenConfidences;
  // Tokens decoded before the emit-from frame, withheld from the result, with their frames.
  std::vector<int> suppressedTokens;
  std::vector<int> suppressedTimestamps;
  // The last token decoded, kept or suppressed.
  std::optional<int> lastToken;

  bool isEmpty() const { return ySequence.empty(); }
};

}  // namespace corvane
