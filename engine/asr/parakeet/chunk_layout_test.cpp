#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "engine/asr/parakeet/chunk_processor.h"
#include "engine/asr/parakeet/testing/chunk_test_audio.h"

namespace corvane {
namespace {

using testing::fillTone;
using testing::processorOver;
using Decision = ChunkProcessor::ChunkStartDecision;
using Geometry = ChunkProcessor::ChunkGeometry;
using Window = ChunkProcessor::ChunkWindow;

TEST(ChunkTokenTest, FrameOneHundredFiftyFiveStartsAtTwelvePointFourSeconds) {
  EXPECT_DOUBLE_EQ((ChunkToken{.token = 1, .timestamp = 155}.startSeconds()), 12.4);
}

struct GeometryCase {
  bool usesMelContext;
  std::optional<AsrModelVersion> version;
  std::int64_t warmupFrames;
  Geometry expected;
};

TEST(ChunkLayoutTest, GeometryFollowsMelContextAndModelFamily) {
  const GeometryCase cases[] = {
      {true, AsrModelVersion::v2, 0, {238080, 206080, 1280, 0}},
      {false, AsrModelVersion::v3, 0, {239360, 207360, 0, 0}},
      {false, AsrModelVersion::v3, 7, {239360, 207360, 0, 8960}},
      {false, AsrModelVersion::phonon2, 7, {239360, 207360, 0, 8960}},
      // Warm-up prefixes are for the v3 family without mel context only.
      {true, AsrModelVersion::v3, 7, {238080, 206080, 1280, 0}},
      {false, AsrModelVersion::tdtJa, 7, {239360, 207360, 0, 0}},
      {true, std::nullopt, 7, {238080, 206080, 1280, 0}},
  };
  for (const GeometryCase& c : cases) {
    const ChunkProcessor processor = processorOver({}, 2.0, 1280, c.warmupFrames);
    EXPECT_EQ(processor.chunkGeometry(c.usesMelContext, c.version), c.expected)
        << c.usesMelContext << c.warmupFrames;
  }
}

TEST(ChunkLayoutTest, StrideKeepsAtMostHalfAChunkOfOverlapOnWholeFrames) {
  struct StrideCase {
    double overlapSeconds;
    std::int64_t chunkSamples;
    std::int64_t expected;
  };
  const StrideCase cases[] = {
      {2.0, 239360, 207360},          {2.0, 12800, 6400},  // overlap capped at half the chunk
      {0.05, 239360, 239360 - 0},                          // 800 samples snap to no overlap
      {0.1, 239360, 239360 - 1280},                        // 1600 samples snap to one frame
      {std::nan(""), 239360, 239360}, {-1.0, 239360, 239360}, {1e300, 2560, 1280},
  };
  for (const StrideCase& c : cases) {
    EXPECT_EQ(processorOver({}, c.overlapSeconds).strideSamples(c.chunkSamples), c.expected)
        << c.overlapSeconds;
  }
}

TEST(ChunkLayoutTest, UniformStartsCoverTheRecordingAndAlwaysHoldTheFirst) {
  EXPECT_EQ(processorOver({}).uniformChunkStarts(207360), (std::vector<Decision>{{0, false}}));
  EXPECT_EQ(processorOver(std::vector<float>(500000)).uniformChunkStarts(207360),
            (std::vector<Decision>{{0, false}, {207360, false}, {414720, false}}));
}

TEST(ChunkLayoutTest, EmptyRecordingPlansOnlyTheFirstStartAndMakesNoWindow) {
  const ChunkProcessor processor = processorOver({});
  EXPECT_EQ(processor.planChunkStarts(239360, 207360, true), (std::vector<Decision>{{0, false}}));
  EXPECT_EQ(processor.chunkWindow(0, 0, false, {239360, 207360, 0, 0}, std::nullopt), std::nullopt);
}

TEST(ChunkLayoutTest, InDigitalSilenceEachStartTakesTheEarliestCandidate) {
  const ChunkProcessor processor = processorOver(std::vector<float>(500000));
  // Frame 112 is the first of the search around frame 162; frame 274 the first around frame 324
  // after the previous start (frame 112 + 187 − 6 = 293 is the latest).
  EXPECT_EQ(processor.planChunkStarts(239360, 207360, false),
            (std::vector<Decision>{{0, false}, {143360, false}, {350720, false}}));
}

TEST(ChunkLayoutTest, NoCandidateInReachStartsAtTheDefaultPosition) {
  // A 10-frame chunk ends long before the search around frame 100 begins.
  const ChunkProcessor processor = processorOver(std::vector<float>(200000));
  const auto plan = processor.planChunkStarts(12800, 128000, false);
  ASSERT_GE(plan.size(), 2u);
  EXPECT_EQ(plan[1], (Decision{12800 - 7680, false}));
}

TEST(ChunkLayoutTest, MedianOfFourEnergiesIsTheThirdSmallest) {
  // Constant segments of one frame: the energy at boundary k is the mean of segments k−1 and k.
  // Energies at frames 1…4: 1, 21, 20, 0.6. Against the third smallest (20) the lowest, 0.6, is
  // quiet enough (≤ 1); against the second smallest (1) it would not be, and the start would
  // come from the fallback without a warm-up prefix.
  const double squares[] = {0, 2, 40, 0, 1.2};
  std::vector<float> samples;
  for (const double square : squares) {
    samples.insert(samples.end(), 1280, static_cast<float>(std::sqrt(square)));
  }
  const ChunkProcessor processor = processorOver(samples, 2.0, 1280, 7);
  EXPECT_EQ(processor.planChunkStarts(12800, 5120, true),
            (std::vector<Decision>{{0, false}, {5120, true}}));
}

TEST(ChunkLayoutTest, AQuietSpotBeforeSpeechStartsAChunkWithWarmUp) {
  std::vector<float> samples(500000);
  fillTone(samples, 0, 500000);
  // Silence around frame 170, speech right after it.
  std::fill(samples.begin() + 169 * 1280, samples.begin() + 171 * 1280, 0.0f);
  const ChunkProcessor warm = processorOver(samples, 2.0, 1280, 7);
  EXPECT_EQ(warm.planChunkStarts(239360, 207360, true)[1], (Decision{170 * 1280, true}));
  EXPECT_EQ(warm.planChunkStarts(239360, 207360, false)[1], (Decision{170 * 1280, false}));
}

TEST(ChunkLayoutTest, LoudAudioWithoutQuietSpotStartsOnTheGrid) {
  std::vector<float> samples(500000);
  fillTone(samples, 0, 500000);
  const ChunkProcessor processor = processorOver(samples);
  EXPECT_EQ(processor.planChunkStarts(239360, 207360, true),
            (std::vector<Decision>{{0, false}, {207360, false}, {414720, false}}));
}

TEST(ChunkLayoutTest, ChunksAfterALongWarmUpStillOverlapByTheFloor) {
  // The second chunk starts warm at frame 181 and, with 20 frames of warm-up, its body ends at
  // frame 348. A quiet spot at frame 355 used to draw the third chunk past that end.
  std::vector<float> samples(700000);
  fillTone(samples, 0, 700000);
  std::fill(samples.begin() + 180 * 1280, samples.begin() + 182 * 1280, 0.0f);
  std::fill(samples.begin() + 354 * 1280, samples.begin() + 356 * 1280, 0.0f);
  const ChunkProcessor processor = processorOver(samples, 2.0, 1280, 20);
  const Geometry geometry = processor.chunkGeometry(false, AsrModelVersion::v3);
  const auto plan = processor.planChunkStarts(geometry.chunkSamples, geometry.strideSamples, true);
  ASSERT_GE(plan.size(), 3u);
  EXPECT_EQ(plan[1], (Decision{181 * 1280, true}));
  for (std::size_t i = 1; i < plan.size(); ++i) {
    const auto previous =
        processor.chunkWindow(plan[i - 1].start, static_cast<int>(i - 1),
                              plan[i - 1].useWarmupPrefix, geometry, std::nullopt);
    ASSERT_TRUE(previous.has_value());
    EXPECT_LE(plan[i].start, previous->unclampedEnd - 7680) << "chunk " << i;
  }
  // A caller that sets the warm-up itself gets the same plan.
  EXPECT_EQ(processorOver(samples).planChunkStarts(geometry.chunkSamples, geometry.strideSamples,
                                                   true, 20 * 1280),
            plan);
}

TEST(ChunkLayoutTest, BoundaryEnergyIsCutAtBothEndsOfTheRecording) {
  std::vector<float> samples(3000, 0.0f);
  std::fill(samples.begin(), samples.begin() + 960, 1.0f);
  std::fill(samples.end() - 890, samples.end(), 1.0f);
  const ChunkProcessor processor = processorOver(samples);
  EXPECT_FLOAT_EQ(processor.boundaryEnergy(640, 1280), 960.0f / 1920.0f);   // [0, 1920)
  EXPECT_FLOAT_EQ(processor.boundaryEnergy(2500, 1280), 890.0f / 1780.0f);  // [1220, 3000)
  EXPECT_FLOAT_EQ(processor.boundaryEnergy(5000, 1280), 0.0f);
}

TEST(ChunkLayoutTest, SpeechFollowsLooksTwoTenthsOfASecondAhead) {
  std::vector<float> samples(20000, 0.0f);
  fillTone(samples, 10000 + 3000, 10000 + 3320, 0.01f);
  const ChunkProcessor processor = processorOver(samples);
  EXPECT_TRUE(processor.speechFollows(10000));  // onset in the last block of the window
  EXPECT_FALSE(processor.speechFollows(9000));  // onset beyond the window
  EXPECT_FALSE(processor.speechFollows(0));
  EXPECT_TRUE(processor.speechFollows(20000 - 3000));  // the window runs past the end
}

TEST(ChunkLayoutTest, TrailingSpeechEndIsTheEndOfTheLastLoudBlock) {
  std::vector<float> samples(10000, 0.0f);
  fillTone(samples, 0, 5000);
  // Blocks are taken from the end: [4880, 6160) is the first that is not silent.
  EXPECT_EQ(processorOver(samples).trailingSpeechEnd(), 6160);
  EXPECT_EQ(processorOver(std::vector<float>(10000)).trailingSpeechEnd(), 10000);
  EXPECT_EQ(processorOver({}).trailingSpeechEnd(), 0);
}

struct WindowCase {
  const char* name;
  std::int64_t total;
  std::int64_t start;
  int index;
  bool warm;
  Geometry geometry;
  std::optional<std::int64_t> speechEnd;
  std::optional<Window> expected;
};

TEST(ChunkLayoutTest, ChunkWindowTable) {
  const Geometry plain{239360, 207360, 0, 0};
  const Geometry mel{238080, 206080, 1280, 0};
  const Geometry warmup{239360, 207360, 0, 8960};
  const WindowCase cases[] = {
      {"first chunk without context", 500000, 0, 0, false, mel, std::nullopt,
       Window{0, 238080, 0, 0, 0, std::nullopt, 238080, false}},
      {"later chunk reads one frame of mel context", 500000, 206080, 1, false, mel, std::nullopt,
       Window{204800, 444160, 0, 1280, 206080, std::nullopt, 444160, false}},
      {"warm-up bounded by the start", 500000, 3840, 1, true, warmup, std::nullopt,
       Window{0, 239360, 3840, 0, 0, 3, 239360, false}},
      {"full warm-up", 500000, 207360, 1, true, warmup, std::nullopt,
       Window{198400, 437760, 8960, 0, 198400, 162, 437760, false}},
      {"the first chunk never warms up", 500000, 0, 0, true, warmup, std::nullopt,
       Window{0, 239360, 0, 0, 0, std::nullopt, 239360, false}},
      {"last chunk clamped to the recording", 500000, 414720, 2, false, plain, std::nullopt,
       Window{414720, 500000, 0, 0, 414720, std::nullopt, 654080, true}},
      // The chunk reaching the end reads back to hold close to a full chunk and ends one frame
      // after the speech end; it is the last chunk, so the decoder flushes its final word.
      {"tail extension", 500000, 414720, 2, false, plain, 450000,
       Window{211200, 450560, 203520, 0, 211200, 324, 450560, true}},
      {"trimmed first chunk", 200000, 0, 0, false, plain, 150000,
       Window{0, 150000, 0, 0, 0, std::nullopt, 239360, true}},
      {"a chunk reading through the speech end is the last", 1000000, 0, 0, false, plain, 100000,
       Window{0, 239360, 0, 0, 0, std::nullopt, 239360, true}},
      {"without trimming it is not", 1000000, 0, 0, false, plain, std::nullopt,
       Window{0, 239360, 0, 0, 0, std::nullopt, 239360, false}},
      {"start at the end", 500000, 500000, 3, false, plain, std::nullopt, std::nullopt},
      {"start after the speech end", 500000, 414720, 2, false, plain, 400000, std::nullopt},
  };
  for (const WindowCase& c : cases) {
    const ChunkProcessor processor = processorOver(std::vector<float>(c.total));
    EXPECT_EQ(processor.chunkWindow(c.start, c.index, c.warm, c.geometry, c.speechEnd), c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace corvane
