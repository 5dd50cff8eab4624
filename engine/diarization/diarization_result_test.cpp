#include "engine/diarization/diarization_result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace corvane {
namespace diarization_result_test {

TEST(PipelineTimingsTest, TotalsSharesAndTheSlowestStage) {
  const PipelineTimings timings(1, 2, 3, 4, 5, 6);
  EXPECT_DOUBLE_EQ(timings.totalInferenceSeconds, 12.0);
  EXPECT_DOUBLE_EQ(timings.totalProcessingSeconds, 21.0);
  EXPECT_EQ(timings.bottleneckStage(), "Post Processing");
  const auto shares = timings.stagePercentages();
  EXPECT_EQ(shares.size(), 6u);
  EXPECT_DOUBLE_EQ(shares.at("Segmentation"), 3.0 / 21.0 * 100.0);

  struct Case {
    PipelineTimings timings;
    std::string bottleneck;
  };
  const std::vector<Case> cases{
      {PipelineTimings(0, 0, 0, 0, 0, 0), "Model Compilation"},
      {PipelineTimings(1, 0, 5, 5, 0, 2), "Segmentation"},
      {PipelineTimings(1, 1, 2, std::nan(""), 0, 0), "Segmentation"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.timings.bottleneckStage(), c.bottleneck);
  EXPECT_TRUE(PipelineTimings(0, 0, 0, 0, 0, 0).stagePercentages().empty());
  EXPECT_TRUE(PipelineTimings(1, 0, 0, 0, 0, -2).stagePercentages().empty());
}

TEST(PipelineTimingsTest, StoredTotalsSurviveReadingBack) {
  PipelineTimings timings(1, 2, 3, 4, 5, 6);
  timings.totalProcessingSeconds = 99.0;
  const auto document =
      platform::json::JsonDocument::parse(encodePipelineTimings(timings).serialize());
  const PipelineTimings decoded = decodePipelineTimings(document.root());
  EXPECT_DOUBLE_EQ(decoded.totalProcessingSeconds, 99.0);
  EXPECT_DOUBLE_EQ(decoded.totalInferenceSeconds, 12.0);
  EXPECT_DOUBLE_EQ(decoded.postProcessingSeconds, 6.0);
}

TEST(ChunkEmbeddingTest, RoundTripsAndRefusesAMissingKey) {
  const ChunkEmbedding chunk{"3", 7, 2, 10.0, 20.0, {0.5f, -0.25f}, {1.0, 2.0, 3.0}};
  const std::string text = encodeChunkEmbedding(chunk).serialize();
  EXPECT_EQ(text.find("\"speakerId\""), text.find('"'));
  const ChunkEmbedding decoded =
      decodeChunkEmbedding(platform::json::JsonDocument::parse(text).root());
  EXPECT_EQ(decoded.speakerId, "3");
  EXPECT_EQ(decoded.chunkIndex, 7);
  EXPECT_EQ(decoded.speakerIndex, 2);
  EXPECT_EQ(decoded.embedding256, chunk.embedding256);
  EXPECT_EQ(decoded.rho128, chunk.rho128);
  const auto withoutRho = platform::json::JsonDocument::parse(
      R"({"speakerId":"3","chunkIndex":7,"speakerIndex":2,"startTimeSeconds":1,"endTimeSeconds":2,"embedding256":[]})");
  EXPECT_THROW(decodeChunkEmbedding(withoutRho.root()), platform::json::JsonError);
}

TEST(TimedSpeakerSegmentTest, DurationIsNotClampedAndEverySegmentHasItsOwnId) {
  const TimedSpeakerSegment a("1", {}, 12.5f, 10.0f, 0.9f);
  const TimedSpeakerSegment b("1", {}, 12.5f, 10.0f, 0.9f);
  EXPECT_FLOAT_EQ(a.durationSeconds(), -2.5f);
  EXPECT_NE(a.id, b.id);
}

}  // namespace diarization_result_test
}  // namespace corvane
