#include "whisper/decoding/segment_seeker.h"

#include "whisper/decoding/whisper_tokenizer.h"

namespace larkspur {
namespace {

constexpr float kSecondsPerTimeToken = 0.02f;

struct SegmentStatistics {
  float temperature;
  float avgLogprob;
  float compressionRatio;
  float noSpeechProb;
};

std::string segmentText(const WhisperTokenizer& tokenizer, std::span<const std::int64_t> tokens,
                        bool skipSpecialTokens) {
  if (!skipSpecialTokens) return tokenizer.decode(tokens);
  const std::int64_t specialTokenBegin = tokenizer.specialTokens().specialTokenBegin;
  std::vector<std::int64_t> text;
  for (const std::int64_t token : tokens) {
    if (token < specialTokenBegin) text.push_back(token);
  }
  return tokenizer.decode(text);
}

}  // namespace

std::pair<std::int64_t, std::optional<std::vector<TranscriptionSegment>>>
SegmentSeeker::findSeekPointAndSegments(const DecodingResult& decodingResult,
                                        const DecodingOptions& options,
                                        std::int64_t allSegmentsCount, std::int64_t currentSeek,
                                        std::int64_t segmentSize, std::int64_t sampleRate,
                                        std::int64_t timeToken, std::int64_t /*specialToken*/,
                                        const WhisperTokenizer& tokenizer) const {
  if (options.noSpeechThreshold && decodingResult.noSpeechProb > *options.noSpeechThreshold) {
    const bool confident =
        options.logProbThreshold && decodingResult.avgLogProb > *options.logProbThreshold;
    if (!confident) return {currentSeek + segmentSize, std::nullopt};
  }

  const auto& tokens = decodingResult.tokens;
  const auto& logProbs = decodingResult.tokenLogProbs;
  const std::size_t n = tokens.size();
  const auto isTimestamp = [&](std::size_t i) { return tokens[i] >= timeToken; };
  const bool singleTimestampEnding =
      n >= 3 && !isTimestamp(n - 3) && isTimestamp(n - 2) && !isTimestamp(n - 1);
  const bool noTimestampEnding =
      n >= 3 && !isTimestamp(n - 3) && !isTimestamp(n - 2) && !isTimestamp(n - 1);
  std::vector<std::size_t> consecutive;
  for (std::size_t i = 1; i < n; ++i) {
    if (isTimestamp(i - 1) && isTimestamp(i)) consecutive.push_back(i);
  }
  const float timeOffset = static_cast<float>(currentSeek) / static_cast<float>(sampleRate);
  const SegmentStatistics statistics{decodingResult.temperature, decodingResult.avgLogProb,
                                     decodingResult.compressionRatio, decodingResult.noSpeechProb};
  const auto makeSegment = [&](std::int64_t id, std::size_t from, std::size_t to, float start,
                               float end) {
    TranscriptionSegment segment;
    segment.id = id;
    segment.seek = currentSeek;
    segment.start = start;
    segment.end = end;
    const std::span<const std::int64_t> slice(tokens.data() + from, to - from);
    segment.text = segmentText(tokenizer, slice, options.skipSpecialTokens);
    segment.tokens.assign(slice.begin(), slice.end());
    if (logProbs.size() >= to) {
      segment.tokenLogProbs.assign(logProbs.begin() + static_cast<std::ptrdiff_t>(from),
                                   logProbs.begin() + static_cast<std::ptrdiff_t>(to));
    }
    segment.temperature = statistics.temperature;
    segment.avgLogprob = statistics.avgLogprob;
    segment.compressionRatio = statistics.compressionRatio;
    segment.noSpeechProb = statistics.noSpeechProb;
    return segment;
  };

  std::vector<TranscriptionSegment> segments;
  if (!consecutive.empty()) {
    std::vector<std::size_t> sliceEnds = consecutive;
    if (singleTimestampEnding) {
      sliceEnds.push_back(n - 1);  // one past the last timestamp
    } else if (noTimestampEnding) {
      sliceEnds.push_back(n);
    }
    std::size_t sliceStart = 0;
    for (const std::size_t sliceEnd : sliceEnds) {
      std::optional<std::int64_t> first, last;
      for (std::size_t i = sliceStart; i < sliceEnd; ++i) {
        if (!isTimestamp(i)) continue;
        if (!first) first = tokens[i];
        last = tokens[i];
      }
      const float startTime = static_cast<float>(*first - timeToken) * kSecondsPerTimeToken;
      const float endTime = static_cast<float>(*last - timeToken) * kSecondsPerTimeToken;
      segments.push_back(makeSegment(allSegmentsCount + static_cast<std::int64_t>(segments.size()),
                                     sliceStart, sliceEnd, timeOffset + startTime,
                                     timeOffset + endTime));
      sliceStart = sliceEnd;
    }
    if (noTimestampEnding) return {currentSeek + segmentSize, std::move(segments)};
    const std::size_t lastSliceEnd = sliceEnds.back();
    const std::int64_t seekToken =
        singleTimestampEnding ? tokens[lastSliceEnd - 1] : tokens[lastSliceEnd];
    const float advance = static_cast<float>(seekToken - timeToken) * kSecondsPerTimeToken *
                          static_cast<float>(sampleRate);
    return {currentSeek + static_cast<std::int64_t>(advance), std::move(segments)};
  }

  std::optional<std::int64_t> lastTimestamp;
  for (const std::int64_t token : tokens) {
    if (token > timeToken) lastTimestamp = token;
  }
  const float duration = lastTimestamp
                             ? static_cast<float>(*lastTimestamp - timeToken) * kSecondsPerTimeToken
                             : static_cast<float>(segmentSize) / static_cast<float>(sampleRate);
  segments.push_back(makeSegment(allSegmentsCount, 0, n, timeOffset, timeOffset + duration));
  return {currentSeek + segmentSize, std::move(segments)};
}

}  // namespace larkspur
