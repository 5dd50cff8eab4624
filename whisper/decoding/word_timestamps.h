#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "whisper/decoding/transcription_result.h"

namespace platform::ml {
class MLMultiArray;
}

namespace larkspur {

class WhisperTokenizer;

// Token-to-frame alignment by dynamic time warping over the negated weights, so that the
// cheapest path runs through the largest cross-attention weights. Returns (text indices, time
// indices), start of the audio first. Throws WhisperError(segmentingFailed) unless the matrix
// has exactly two dimensions.
std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>> alignTokensToFrames(
    const platform::ml::MLMultiArray& matrix);

// Words with the time their tokens start and end on the warping path; none for fewer than two
// words.
std::vector<WordTiming> timeWordsFromPath(std::span<const std::int64_t> tokens,
                                          const platform::ml::MLMultiArray& matrix,
                                          std::span<const float> logProbs,
                                          const WhisperTokenizer& tokenizer);

// Opening marks join the word after them, closing marks the word before them.
std::vector<WordTiming> attachPunctuationToWords(const std::vector<WordTiming>& words,
                                                 std::string_view prepend, std::string_view append);

}  // namespace larkspur
