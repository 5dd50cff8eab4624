#include "engine/diarization/offline/speaker_count_constraints.h"

#include <gtest/gtest.h>

#include "platform/log/capture_sink.h"

namespace corvane::speaker_count_constraints_test {
namespace {

TEST(SpeakerCountConstraintsTest, ResolvesTheOptionsIntoConsistentBounds) {
  struct Case {
    const char* name;
    std::int64_t n;
    std::optional<std::int64_t> exact, min, max;
    SpeakerCountConstraints resolved;
  };
  const Case cases[] = {
      {"nothing set", 5, {}, {}, {}, {std::nullopt, 1, 5}},
      {"one embedding", 1, {}, {}, {}, {1, 1, 1}},
      {"exact above the count", 2, 3, {}, {}, {2, 2, 2}},
      {"exact zero", 10, 0, {}, {}, {1, 1, 1}},
      {"exact three", 10, 3, {}, {}, {3, 3, 3}},
      {"bounds", 10, {}, 2, 4, {std::nullopt, 2, 4}},
      {"minimum above maximum", 10, {}, 4, 2, {2, 2, 2}},
      {"only a maximum", 10, {}, {}, 3, {std::nullopt, 1, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpeakerCountConstraints::resolve(c.n, c.exact, c.min, c.max), c.resolved) << c.name;
  }
}

TEST(SpeakerCountConstraintsTest, WarnsWhenTheMinimumIsLowered) {
  platform::log::ScopedCaptureSink sink;
  SpeakerCountConstraints::resolve(10, std::nullopt, 4, 2);
  bool warned = false;
  for (const auto& record : sink.records()) {
    warned |= record.message == "minSpeakers (4) > maxSpeakers (2); clamping minSpeakers to 2";
  }
  EXPECT_TRUE(warned);
}

TEST(ConstrainedClusterAssignmentTest, KeepsTheSpeakersOfOneChunkApart) {
  // Chunk 0 has three speakers that all prefer cluster 0 and only two clusters; chunk 1's two
  // speakers may share what chunk 0 used.
  const std::vector<std::vector<double>> scores{
      {0.9, 0.1}, {0.8, 0.7}, {0.85, 0.2}, {0.9, 0.3}, {0.2, 0.6}};
  const std::vector<std::int64_t> chunks{0, 0, 0, 1, 1};
  const auto assignment = constrainedClusterAssignment(scores, chunks);
  EXPECT_EQ(assignment, (std::vector<std::int64_t>{0, 1, -2, 0, 1}));
}

TEST(ConstrainedClusterAssignmentTest, MatchesTheOptimalAssignmentOfEachChunk) {
  // Greedy would give row 0 cluster 0; the optimum gives it cluster 1.
  const std::vector<std::vector<double>> scores{{0.9, 0.8}, {0.85, 0.1}};
  const std::vector<std::int64_t> chunks{4, 4};
  EXPECT_EQ(constrainedClusterAssignment(scores, chunks), (std::vector<std::int64_t>{1, 0}));
  EXPECT_TRUE(constrainedClusterAssignment({}, {}).empty());
}

}  // namespace
}  // namespace corvane::speaker_count_constraints_test
