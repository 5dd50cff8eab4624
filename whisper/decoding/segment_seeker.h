#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "whisper/decoding/decoding_options.h"
#include "whisper/decoding/decoding_state.h"
#include "whisper/decoding/transcription_result.h"

namespace platform::ml {
class MLMultiArray;
}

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
  // The segments with their words timed from the window's alignment weights, and their bounds
  // moved to the words. Throws WhisperError(segmentingFailed) for unusable weights.
  virtual std::vector<TranscriptionSegment> addWordTimestamps(
      const std::vector<TranscriptionSegment>& segments,
      const platform::ml::MLMultiArray& alignmentWeights, const WhisperTokenizer& tokenizer,
      std::int64_t seek, std::int64_t segmentSize, std::string_view prependPunctuations,
      std::string_view appendPunctuations, float lastSpeechTimestamp,
      const DecodingOptions& options, TranscriptionTimings& timings) const = 0;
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
  std::vector<TranscriptionSegment> addWordTimestamps(
      const std::vector<TranscriptionSegment>& segments,
      const platform::ml::MLMultiArray& alignmentWeights, const WhisperTokenizer& tokenizer,
      std::int64_t seek, std::int64_t segmentSize, std::string_view prependPunctuations,
      std::string_view appendPunctuations, float lastSpeechTimestamp,
      const DecodingOptions& options, TranscriptionTimings& timings) const override;

  // (median, max) of the positive word durations: the median (upper middle) capped at 0.7 s,
  // and twice that.
  static std::pair<float, float> calculateWordDurationConstraints(
      const std::vector<WordTiming>& alignment);
  // A sentence mark, or the word after one, longer than `maxDuration` is cut to it.
  static std::vector<WordTiming> truncateLongWordsAtSentenceBoundaries(
      std::vector<WordTiming> words, float maxDuration);
  static std::vector<TranscriptionSegment> updateSegmentsWithWordTimings(
      std::vector<TranscriptionSegment> segments, const std::vector<WordTiming>& mergedAlignment,
      std::int64_t seek, float lastSpeechTimestamp, float constrainedMedianDuration,
      float maxDuration, const WhisperTokenizer& tokenizer);
};

}  // namespace larkspur
