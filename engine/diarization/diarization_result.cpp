#include "engine/diarization/diarization_result.h"

#include <array>
#include <utility>

#include "engine/diarization/diarization_json_fields.h"

namespace corvane {
namespace {

using platform::json::JsonBuilder;
using platform::json::JsonValue;

// The stages in order with their display names.
std::array<std::pair<const char*, double>, 6> namedStages(const PipelineTimings& timings) {
  return {{{"Model Compilation", timings.modelCompilationSeconds},
           {"Audio Loading", timings.audioLoadingSeconds},
           {"Segmentation", timings.segmentationSeconds},
           {"Embedding Extraction", timings.embeddingExtractionSeconds},
           {"Speaker Clustering", timings.speakerClusteringSeconds},
           {"Post Processing", timings.postProcessingSeconds}}};
}

}  // namespace

TimedSpeakerSegment::TimedSpeakerSegment(std::string speakerId, std::vector<float> embedding,
                                         float startTimeSeconds, float endTimeSeconds,
                                         float qualityScore)
    : id(platform::Uuid::random()),
      speakerId(std::move(speakerId)),
      embedding(std::move(embedding)),
      startTimeSeconds(startTimeSeconds),
      endTimeSeconds(endTimeSeconds),
      qualityScore(qualityScore) {}

PipelineTimings::PipelineTimings(double modelCompilationSeconds, double audioLoadingSeconds,
                                 double segmentationSeconds, double embeddingExtractionSeconds,
                                 double speakerClusteringSeconds, double postProcessingSeconds)
    : modelCompilationSeconds(modelCompilationSeconds),
      audioLoadingSeconds(audioLoadingSeconds),
      segmentationSeconds(segmentationSeconds),
      embeddingExtractionSeconds(embeddingExtractionSeconds),
      speakerClusteringSeconds(speakerClusteringSeconds),
      postProcessingSeconds(postProcessingSeconds),
      totalInferenceSeconds(segmentationSeconds + embeddingExtractionSeconds +
                            speakerClusteringSeconds),
      totalProcessingSeconds(modelCompilationSeconds + audioLoadingSeconds + segmentationSeconds +
                             embeddingExtractionSeconds + speakerClusteringSeconds +
                             postProcessingSeconds) {}

std::map<std::string, double> PipelineTimings::stagePercentages() const {
  std::map<std::string, double> shares;
  if (!(totalProcessingSeconds > 0.0)) return shares;
  for (const auto& [name, seconds] : namedStages(*this)) {
    shares[name] = seconds / totalProcessingSeconds * 100.0;
  }
  return shares;
}

std::string PipelineTimings::bottleneckStage() const {
  const auto stages = namedStages(*this);
  auto best = stages.front();
  for (const auto& stage : stages) {
    if (stage.second > best.second) best = stage;
  }
  return best.first;
}

JsonBuilder encodeChunkEmbedding(const ChunkEmbedding& chunk) {
  JsonBuilder object = JsonBuilder::object();
  object.set("speakerId", JsonBuilder::string(chunk.speakerId));
  object.set("chunkIndex", JsonBuilder::integer(chunk.chunkIndex));
  object.set("speakerIndex", JsonBuilder::integer(chunk.speakerIndex));
  object.set("startTimeSeconds", JsonBuilder::number(chunk.startTimeSeconds));
  object.set("endTimeSeconds", JsonBuilder::number(chunk.endTimeSeconds));
  object.set("embedding256", jsonNumberArray(chunk.embedding256));
  object.set("rho128", jsonNumberArray(chunk.rho128));
  return object;
}

ChunkEmbedding decodeChunkEmbedding(const JsonValue& value) {
  const std::string record = "A chunk embedding";
  ChunkEmbedding chunk;
  chunk.speakerId = requiredJsonString(value, record, "speakerId");
  chunk.chunkIndex = requiredJsonInteger(value, record, "chunkIndex");
  chunk.speakerIndex = requiredJsonInteger(value, record, "speakerIndex");
  chunk.startTimeSeconds = requiredJsonNumber(value, record, "startTimeSeconds");
  chunk.endTimeSeconds = requiredJsonNumber(value, record, "endTimeSeconds");
  chunk.embedding256 = requiredJsonFloats(value, record, "embedding256");
  chunk.rho128 = requiredJsonDoubles(value, record, "rho128");
  return chunk;
}

JsonBuilder encodePipelineTimings(const PipelineTimings& timings) {
  JsonBuilder object = JsonBuilder::object();
  object.set("modelCompilationSeconds", JsonBuilder::number(timings.modelCompilationSeconds));
  object.set("audioLoadingSeconds", JsonBuilder::number(timings.audioLoadingSeconds));
  object.set("segmentationSeconds", JsonBuilder::number(timings.segmentationSeconds));
  object.set("embeddingExtractionSeconds", JsonBuilder::number(timings.embeddingExtractionSeconds));
  object.set("speakerClusteringSeconds", JsonBuilder::number(timings.speakerClusteringSeconds));
  object.set("postProcessingSeconds", JsonBuilder::number(timings.postProcessingSeconds));
  object.set("totalInferenceSeconds", JsonBuilder::number(timings.totalInferenceSeconds));
  object.set("totalProcessingSeconds", JsonBuilder::number(timings.totalProcessingSeconds));
  return object;
}

PipelineTimings decodePipelineTimings(const JsonValue& value) {
  const std::string record = "Pipeline timings";
  PipelineTimings timings;
  timings.modelCompilationSeconds = requiredJsonNumber(value, record, "modelCompilationSeconds");
  timings.audioLoadingSeconds = requiredJsonNumber(value, record, "audioLoadingSeconds");
  timings.segmentationSeconds = requiredJsonNumber(value, record, "segmentationSeconds");
  timings.embeddingExtractionSeconds =
      requiredJsonNumber(value, record, "embeddingExtractionSeconds");
  timings.speakerClusteringSeconds = requiredJsonNumber(value, record, "speakerClusteringSeconds");
  timings.postProcessingSeconds = requiredJsonNumber(value, record, "postProcessingSeconds");
  timings.totalInferenceSeconds = requiredJsonNumber(value, record, "totalInferenceSeconds");
  timings.totalProcessingSeconds = requiredJsonNumber(value, record, "totalProcessingSeconds");
  return timings;
}

}  // namespace corvane
