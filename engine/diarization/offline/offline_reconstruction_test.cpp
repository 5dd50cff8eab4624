#include "engine/diarization/offline/offline_reconstruction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/log/capture_sink.h"

namespace corvane::offline_reconstruction_test {
namespace {

using Frames = std::vector<std::vector<float>>;
using Clusters = std::vector<std::vector<std::int64_t>>;

// One window of `frames` 0.1 s frames at `offset`.
SegmentationOutput oneWindow(Frames frames, double offset = 0.0) {
  SegmentationOutput output;
  output.numChunks = 1;
  output.numFrames = static_cast<std::int64_t>(frames.size());
  output.numSpeakers = 3;
  output.chunkOffsets = {offset};
  output.frameDuration = 0.1;
  output.speakerWeights = {std::move(frames)};
  return output;
}

OfflineDiarizerConfig plainConfig() {
  OfflineDiarizerConfig config;
  config.embedding.minSegmentDurationSeconds = 0.0;
  config.postProcessing.minGapDurationSeconds = 0.0;
  return config;
}

struct Span {
  std::string speaker;
  float start;
  float end;
  bool operator==(const Span&) const = default;
};

std::vector<Span> spansOf(const std::vector<TimedSpeakerSegment>& segments) {
  std::vector<Span> spans;
  for (const auto& s : segments) {
    spans.push_back({s.speakerId, std::round(s.startTimeSeconds * 100) / 100,
                     std::round(s.endTimeSeconds * 100) / 100});
  }
  return spans;
}

TEST(OfflineReconstructionTest, PicksAsManyClustersAsSpeakersAreHeard) {
  const std::vector<std::vector<double>> two{{1.0, 0.0}, {0.0, 1.0}};
  struct Case {
    const char* name;
    Frames frames;
    Clusters clusters;
    std::vector<std::vector<double>> centroids;
    std::vector<Span> spans;
  };
  const Case cases[] = {
      {"active but unassigned",
       Frames(10, {1.0f, 0.0f, 0.0f}),
       {{-2, -2, -2}},
       two,
       {{"S1", 0.0f, 1.0f}}},
      {"half a speaker is nobody", Frames(10, {0.5f, 0.0f, 0.0f}), {{0, 1, -2}}, two, {}},
      {"one and a half are two",
       Frames(10, {1.0f, 0.5f, 0.0f}),
       {{0, 1, -2}},
       two,
       {{"S1", 0.0f, 1.0f}, {"S2", 0.0f, 1.0f}}},
      {"a chunk beyond the table is unassigned",
       Frames(10, {1.0f, 0.0f, 0.0f}),
       {},
       two,
       {{"S1", 0.0f, 1.0f}}},
      {"no centroids", Frames(10, {1.0f, 0.0f, 0.0f}), {{0, -2, -2}}, {}, {{"S1", 0.0f, 1.0f}}},
  };
  for (const Case& c : cases) {
    OfflineDiarizerConfig config = plainConfig();
    config.postProcessing.exclusiveSegments = false;
    const auto segments =
        OfflineReconstruction(config).reconstruct(oneWindow(c.frames), c.clusters, c.centroids);
    EXPECT_EQ(spansOf(segments), c.spans) << c.name;
  }
  const auto unassigned =
      OfflineReconstruction(plainConfig())
          .reconstruct(oneWindow(Frames(10, {1.0f, 0.0f, 0.0f})), {{-2, -2, -2}}, two);
  ASSERT_EQ(unassigned.size(), 1u);
  EXPECT_EQ(unassigned[0].qualityScore, 0.0f);
  EXPECT_EQ(unassigned[0].embedding, (std::vector<float>{1.0f, 0.0f}));
}

TEST(OfflineReconstructionTest, TwoSlotsOfOneClusterScoreTheLargerWeight) {
  OfflineDiarizerConfig config = plainConfig();
  const auto segments = OfflineReconstruction(config).reconstruct(
      oneWindow(Frames(10, {0.9f, 0.6f, 0.0f})), {{0, 0, -2}}, {{1.0}, {2.0}});
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_FLOAT_EQ(segments[0].qualityScore, 0.9f);
}

TEST(OfflineReconstructionTest, TimesItCannotPlaceGiveNoSegments) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double offset;
    double frameDuration;
  };
  const Case cases[] = {{"NaN offset", nan, 0.1},
                        {"infinite offset", infinity, 0.1},
                        {"infinite frame duration", 0.0, infinity},
                        {"a grid beyond memory", 1e12, 0.1}};
  for (const Case& c : cases) {
    platform::log::ScopedCaptureSink sink;
    SegmentationOutput output = oneWindow(Frames(10, {1.0f, 0.0f, 0.0f}), c.offset);
    output.frameDuration = c.frameDuration;
    EXPECT_TRUE(
        OfflineReconstruction(plainConfig()).reconstruct(output, {{0, -2, -2}}, {{1.0}}).empty())
        << c.name;
    bool logged = false;
    for (const auto& record : sink.records()) logged |= record.level == platform::log::Level::error;
    EXPECT_TRUE(logged) << c.name;
  }
}

TimedSpeakerSegment segment(const char* speaker, float start, float end, float quality = 1.0f) {
  return TimedSpeakerSegment(speaker, {1.0f}, start, end, quality);
}

TEST(OfflineReconstructionTest, CleansTheSegmentList) {
  const auto merged = OfflineReconstruction::mergeGaps(
      {segment("S1", 0.0f, 1.0f, 1.0f), segment("S1", 1.1f, 2.0f, 0.0f), segment("S2", 2.5f, 3.0f),
       segment("S1", 2.6f, 4.0f)},
      0.2);
  EXPECT_EQ(spansOf(merged),
            (std::vector<Span>{{"S1", 0.0f, 2.0f}, {"S2", 2.5f, 3.0f}, {"S1", 2.6f, 4.0f}}));
  EXPECT_NEAR(merged[0].qualityScore, 1.0f / 1.9f, 1e-5);

  OfflineDiarizerConfig config = plainConfig();
  config.embedding.minSegmentDurationSeconds = 0.5;
  const auto exclusive = OfflineReconstruction(config).enforceMinimumDuration(
      {segment("S1", 0.0f, 4.0f), segment("S2", 1.0f, 3.0f), segment("S2", 3.0f, 6.0f, 0.6f),
       segment("S3", 7.0f, 7.2f)});
  EXPECT_EQ(spansOf(exclusive), (std::vector<Span>{{"S1", 0.0f, 4.0f}, {"S2", 4.0f, 6.0f}}));
  EXPECT_NEAR(exclusive[1].qualityScore, 0.4f, 1e-6);
}

TEST(OfflineReconstructionTest, ReembedsZeroVoteRunsLongEnough) {
  platform::log::ScopedCaptureSink sink;
  OfflineDiarizerConfig config = plainConfig();
  config.zeroVoteReembed.enabled = true;
  config.zeroVoteReembed.minDurationSeconds = 0.5;
  const std::vector<std::vector<double>> centroids{{1.0, 0.0}, {0.0, 1.0}};
  std::vector<std::pair<double, double>> asked;
  const auto towardsTwo = [&](double start, double end) -> std::optional<std::vector<float>> {
    asked.emplace_back(start, end);
    return std::vector<float>{0.1f, 0.9f};
  };
  const auto reembedded = OfflineReconstruction(config).reconstruct(
      oneWindow(Frames(10, {1.0f, 0.0f, 0.0f})), {{-2, -2, -2}}, centroids, towardsTwo);
  EXPECT_EQ(spansOf(reembedded), (std::vector<Span>{{"S2", 0.0f, 1.0f}}));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NEAR(asked[0].second, 1.0, 1e-12);

  config.zeroVoteReembed.minDurationSeconds = 1.5;
  asked.clear();
  OfflineReconstruction(config).reconstruct(oneWindow(Frames(10, {1.0f, 0.0f, 0.0f})),
                                            {{-2, -2, -2}}, centroids, towardsTwo);
  EXPECT_TRUE(asked.empty()) << "a run shorter than the minimum is left alone";

  config.zeroVoteReembed.minDurationSeconds = 0.5;
  const auto failed = OfflineReconstruction(config).reconstruct(
      oneWindow(Frames(10, {1.0f, 0.0f, 0.0f})), {{-2, -2, -2}}, centroids,
      [](double, double) { return std::optional<std::vector<float>>(); });
  EXPECT_EQ(spansOf(failed), (std::vector<Span>{{"S1", 0.0f, 1.0f}}));
  bool warned = false;
  for (const auto& record : sink.records()) {
    warned |=
        record.message ==
        "Zero-vote re-embed [0.00s\u20131.00s]: embedding failed; keeping tie-break assignment";
  }
  EXPECT_TRUE(warned);
}

TEST(OfflineReconstructionTest, SpeakerEmbeddingsAreTheMeanOfTheirSegments) {
  const auto means = OfflineReconstruction::speakerEmbeddings(
      {TimedSpeakerSegment("S1", {1.0f, 3.0f}, 0.0f, 1.0f, 1.0f),
       TimedSpeakerSegment("S1", {3.0f, 5.0f}, 1.0f, 2.0f, 1.0f),
       TimedSpeakerSegment("S2", {2.0f}, 0.0f, 1.0f, 1.0f)});
  EXPECT_EQ(means.at("S1"), (std::vector<float>{2.0f, 4.0f}));
  EXPECT_EQ(means.at("S2"), (std::vector<float>{2.0f}));
}

}  // namespace
}  // namespace corvane::offline_reconstruction_test
