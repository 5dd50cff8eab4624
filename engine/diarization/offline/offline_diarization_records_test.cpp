#include "engine/diarization/offline/offline_diarization_records.h"

#include <gtest/gtest.h>

namespace corvane::offline_diarization_records_test {
namespace {

TEST(VBxOutputTest, CountsClustersByTheirEmbeddingsOrTheirWeights) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> gamma;
    std::vector<double> pi;
    std::int64_t numClusters;
    std::int64_t effective;
  };
  const Case cases[] = {
      {"all rows favour 2", {{0.1, 0.2, 0.7}, {0.0, 0.1, 0.9}}, {0.3, 0.3, 0.4}, 3, 1},
      {"first maximum", {{0.4, 0.4, 0.2}, {0.1, 0.8, 0.1}}, {}, 3, 2},
      {"one-value and empty rows", {{0.3}, {}}, {}, 5, 1},
      {"weights without rows", {}, {0.5, 0.5, 0.0, 1e-8}, 4, 2},
      {"weight at the threshold is not active", {}, {1e-7, 0.9}, 2, 1},
      {"nothing at all", {}, {}, 6, 6},
  };
  for (const Case& c : cases) {
    VBxOutput output;
    output.gamma = c.gamma;
    output.pi = c.pi;
    output.numClusters = c.numClusters;
    EXPECT_EQ(output.effectiveClusterCount(), c.effective) << c.name;
  }
}

TEST(TimedEmbeddingTest, SpansTheFramesThatCarryWeight) {
  const auto located = TimedEmbedding::locate(3, 1, {0.0f, 0.0005f, 0.5f, 1.0f, 0.0f}, 4.0, 0.017);
  EXPECT_EQ(located.startFrame, 2);
  EXPECT_EQ(located.endFrame, 3);
  EXPECT_NEAR(located.startTime, 4.034, 1e-12);
  EXPECT_NEAR(located.endTime, 4.068, 1e-12);
  EXPECT_EQ(located.chunkIndex, 3);
  const auto silent = TimedEmbedding::locate(0, 0, {0.0f, 0.0f}, 1.0, 0.5);
  EXPECT_EQ(silent.startFrame, 0);
  EXPECT_EQ(silent.endFrame, 0);
}

}  // namespace
}  // namespace corvane::offline_diarization_records_test
