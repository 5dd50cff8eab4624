#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "whisper/decoding/decoding_options.h"
#include "whisper/decoding/decoding_state.h"
#include "whisper/decoding/transcription_result.h"

namespace larkspur {

class WhisperTokenizer;

// Where a decoded window's segments begin and end, and where the next window starts.
class SegmentSeeking {
 public:
  virtual ~SegmentSeeking() = default;
  // The new seek and the window's segments; no segments for a window judged silent.
  virtual std::pair<std::int64_t, std::optional<std::vector<TranscriptionSegment>>>
  findSeekPointAndSegments(const DecodingResult& decodingResult, const DecodingOptions& options,
                           std::int64_t allSegmentsCount, std::int64_t currentSeek,
                           std::int64_t segmentSize, std::int64_t sampleRate,
                           std::int64_t timeToken, std::int64_t specialToken,
                           const WhisperTokenizer& tokenizer) const = 0;
};

// Splits a window at its pairs of timestamp tokens. Stateless: one instance serves every
// window and transcription.
class SegmentSeeker : public SegmentSeeking {
 public:
  std::pair<std::int64_t, std::optional<std::vector<TranscriptionSegment>>>
  findSeekPointAndSegments(const DecodingResult& decodingResult, const DecodingOptions& options,
                           std::int64_t allSegmentsCount, std::int64_t currentSeek,
                           std::int64_t segmentSize, std::int64_t sampleRate,
                           std::int64_t timeToken, std::int64_t specialToken,
                           const WhisperTokenizer& tokenizer) const override;
};

}  // namespace larkspur
