#include "engine/asr/parakeet/chunk_processor.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvane {

ChunkProcessor::ChunkProcessor(std::shared_ptr<const AudioSampleSource> sampleSource,
                               std::int64_t totalSamples, AppLogger logger, double overlapSeconds,
                               std::int64_t melContextSamples, std::int64_t noMelWarmupPrefixFrames)
    : sampleSource_(std::move(sampleSource)),
      totalSamples_(totalSamples),
      logger_(std::move(logger)),
      overlapSeconds_(overlapSeconds),
      melContextSamples_(melContextSamples),
      noMelWarmupPrefixFrames_(noMelWarmupPrefixFrames) {}

ChunkProcessor ChunkProcessor::standard(std::shared_ptr<const AudioSampleSource> sampleSource) {
  const std::int64_t total = sampleSource ? sampleSource->sampleCount() : 0;
  return ChunkProcessor(std::move(sampleSource), total, AppLogger("ChunkProcessor"), 2.0,
                        samplesPerFrame, 0);
}

std::vector<float> ChunkProcessor::readSamples(std::int64_t start, std::int64_t count) const {
  std::vector<float> buffer(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), 0.0f);
  if (sampleSource_ && !buffer.empty()) sampleSource_->copySamples(buffer, start, count);
  return buffer;
}

double ChunkProcessor::rootMeanSquare(std::int64_t start, std::int64_t count) const {
  if (count <= 0) return 0;
  const std::vector<float> block = readSamples(start, count);
  double sum = 0;
  for (const float sample : block) sum += static_cast<double>(sample) * sample;
  return std::sqrt(sum / static_cast<double>(count));
}

std::optional<std::vector<ChunkToken>> ChunkProcessor::zipTokens(const DecodedTokens& decoded) {
  const std::size_t count = decoded.tokenIds.size();
  if (decoded.timestamps.size() != count || decoded.confidences.size() != count) {
    return std::nullopt;
  }
  const bool hasDurations = decoded.durations.size() == count;
  std::vector<ChunkToken> tokens;
  tokens.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    tokens.push_back({decoded.tokenIds[i], decoded.timestamps[i], decoded.confidences[i],
                      hasDurations ? decoded.durations[i] : 0});
  }
  return tokens;
}

}  // namespace corvane
