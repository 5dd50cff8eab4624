#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "platform/uuid/uuid.h"

namespace corvane {

// One stretch of speech attributed to one speaker; each made segment has a new random id.
struct TimedSpeakerSegment {
  platform::Uuid id;
  std::string speakerId;
  std::vector<float> embedding;
  float startTimeSeconds = 0.0f;
  float endTimeSeconds = 0.0f;
  float qualityScore = 0.0f;

  TimedSpeakerSegment(std::string speakerId, std::vector<float> embedding, float startTimeSeconds,
                      float endTimeSeconds, float qualityScore);

  // Not clamped: a segment that ends before it starts has a negative duration.
  float durationSeconds() const { return endTimeSeconds - startTimeSeconds; }
};

struct ChunkEmbedding {
  std::string speakerId;
  std::int64_t chunkIndex = 0;
  std::int64_t speakerIndex = 0;  // the speaker's slot in the chunk's segmentation output
  double startTimeSeconds = 0.0;
  double endTimeSeconds = 0.0;
  std::vector<float> embedding256;
  std::vector<double> rho128;
};

// Seconds spent in each stage of a diarization; the two totals are computed once, when made
// from the stages, and kept as stored when read back.
struct PipelineTimings {
  double modelCompilationSeconds = 0.0;
  double audioLoadingSeconds = 0.0;
  double segmentationSeconds = 0.0;
  double embeddingExtractionSeconds = 0.0;
  double speakerClusteringSeconds = 0.0;
  double postProcessingSeconds = 0.0;
  double totalInferenceSeconds = 0.0;
  double totalProcessingSeconds = 0.0;

  PipelineTimings() = default;
  PipelineTimings(double modelCompilationSeconds, double audioLoadingSeconds,
                  double segmentationSeconds, double embeddingExtractionSeconds,
                  double speakerClusteringSeconds, double postProcessingSeconds);

  // Each stage's share of the total in percent, by stage name; empty unless the total is above 0.
  std::map<std::string, double> stagePercentages() const;
  // The slowest stage's name; ties go to the earlier stage.
  std::string bottleneckStage() const;
};

struct DiarizationResult {
  std::vector<TimedSpeakerSegment> segments;
  std::optional<std::map<std::string, std::vector<float>>> speakerDatabase;
  std::optional<std::vector<ChunkEmbedding>> chunkEmbeddings;
  std::optional<PipelineTimings> timings;
};

// Keyed record forms: field names as keys in field order. Decoding requires every key with its
// type and keeps values as stored; it throws platform::json::JsonError(invalidJson).
platform::json::JsonBuilder encodeChunkEmbedding(const ChunkEmbedding& chunk);
ChunkEmbedding decodeChunkEmbedding(const platform::json::JsonValue& value);
platform::json::JsonBuilder encodePipelineTimings(const PipelineTimings& timings);
PipelineTimings decodePipelineTimings(const platform::json::JsonValue& value);

}  // namespace corvane
