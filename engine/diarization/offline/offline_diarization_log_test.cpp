#include "engine/diarization/offline/offline_diarization_log.h"

#include <gtest/gtest.h>

namespace corvane {
namespace offline_diarization_log_test {
namespace {

TEST(OfflineDiarizationLogTest, TheClusteringLineCountsTheEmbeddingsOfEachCentroid) {
  struct Case {
    const char* name;
    double seconds;
    std::size_t centroids;
    std::map<std::int64_t, std::int64_t> histogram;
    const char* line;
  };
  const Case cases[] = {
      {"two speakers",
       0.25,
       2,
       {{0, 3}, {1, 2}},
       "Clustering completed in 0.25s with 2 centroids (assignment histogram: [0: 3, 1: 2])"},
      {"a centroid nobody joined",
       1.0,
       3,
       {{2, 4}},
       "Clustering completed in 1.0s with 3 centroids (assignment histogram: [2: 4])"},
      {"no embedding placed", 0.5, 2, {}, "Clustering completed in 0.5s with no assignments"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clusteringCompletedLine(c.seconds, c.centroids, c.histogram), c.line) << c.name;
  }
}

}  // namespace
}  // namespace offline_diarization_log_test
}  // namespace corvane
