#include "engine/foundation/speech_segmenter.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/foundation/testing/scripted_vad_model.h"
#include "engine/foundation/vad_manager.h"

namespace corvane {
namespace {

constexpr float S = 0.9f;  // speech: at or above 0.85
constexpr float M = 0.8f;  // between the thresholds
constexpr float Q = 0.1f;  // quiet: below 0.70
constexpr float R = 0.5f;  // below 0.70 but not quiet enough for a split (above 0.3)

std::vector<float> repeated(float p, std::size_t count) { return std::vector<float>(count, p); }

std::vector<float> concat(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct SegmentCase {
  const char* name;
  std::vector<float> probabilities;  // one per 4,096-sample chunk
  std::int64_t sampleCount;          // 0: all chunks full
  VadSegmentationConfig config;
  std::vector<SpeechSegment> expected;
};

VadSegmentationConfig with(void (*change)(VadSegmentationConfig&)) {
  VadSegmentationConfig config;
  change(config);
  return config;
}

// Runs each case through the detector on the scripted model, whose probability for a chunk
// filled with p is p.
class SpeechSegmenterTest : public ::testing::Test {
 protected:
  std::vector<SpeechSegment> segment(const SegmentCase& c) {
    std::vector<float> samples = testing::chunkSignal(c.probabilities);
    if (c.sampleCount > 0) samples.resize(static_cast<std::size_t>(c.sampleCount));
    const auto segments = manager_.segmentSpeech(samples, c.config);
    std::vector<SpeechSegment> ranges;
    for (const VadSegment& segment : segments) {
      ranges.push_back({segment.startSample(16000), segment.endSample(16000)});
    }
    // The pure scan agrees with the detector's answer.
    std::vector<float> probabilities = c.probabilities;
    probabilities.resize((samples.size() + 4095) / 4096);
    EXPECT_EQ(segmentSpeechProbabilities(probabilities, static_cast<std::int64_t>(samples.size()),
                                         c.config, c.config.effectiveThresholds(0.85f)),
              ranges);
    return ranges;
  }

  testing::ScriptedVadModel model_;
  VadManager manager_{VadConfig::defaultConfig(), model_.load()};
};

TEST_F(SpeechSegmenterTest, Table) {
  const auto infinite = [](VadSegmentationConfig& c) {
    c.maxSpeechDuration = std::numeric_limits<double>::infinity();
  };
  const SegmentCase cases[] = {
      {"silence only", repeated(Q, 5), 0, {}, {}},
      {"between the thresholds only", repeated(M, 5), 0, {}, {}},
      {"all speech in 10,000 samples", repeated(S, 3), 10000, {}, {{0, 10000}}},
      {"only the short last chunk is speech", {Q, Q, S}, 10000, {}, {}},
      {"speech ends after 12,000 samples of silence, padded by 1,600",
       concat({repeated(Q, 2), repeated(S, 3), repeated(Q, 5)}),
       0,
       {},
       {{8192 - 1600, 20480 + 1600}}},
      {"three silent chunks do not end speech",
       concat({repeated(S, 2), repeated(Q, 3), repeated(S, 2)}),
       0,
       {},
       {{0, 7 * 4096}}},
      {"gaps wider than two paddings are padded on both sides",
       concat({repeated(S, 2), repeated(Q, 4), repeated(S, 2)}),
       0,
       {},
       {{0, 8192 + 1600}, {24576 - 1600, 32768}}},
      {"a gap narrower than two paddings is shared",
       concat({repeated(S, 2), {Q}, repeated(S, 2), {Q}}),
       0,
       with([](VadSegmentationConfig& c) {
         c.minSilenceDuration = 0;
         c.speechPadding = 0.3;
       }),
       {{0, 8192 + 2048}, {12288 - 2048, 24576}}},
      {"a short final segment is dropped",
       concat({repeated(S, 2), repeated(Q, 4), {S}}),
       6 * 4096 + 2000,
       {},
       {{0, 8192 + 1600}}},
      {"continuous speech is cut hard on its 54th chunk",
       repeated(S, 60),
       0,
       {},
       {{0, 53 * 4096 + 1600}, {54 * 4096 - 1600, 60 * 4096}}},
      {"no limit keeps continuous speech whole",
       repeated(S, 60),
       0,
       with(infinite),
       {{0, 60 * 4096}}},
      {"a maximum below the chunk splits on the second chunk",
       repeated(S, 3),
       0,
       with([](VadSegmentationConfig& c) {
         c.maxSpeechDuration = 0.01;
         c.speechPadding = 0;
       }),
       {{0, 4096}, {8192, 12288}}},
      {"a split takes the longest quiet silence and goes on where speech resumed",
       concat({repeated(S, 10), {Q}, repeated(S, 10), {Q, Q}, repeated(S, 40)}),
       0,
       {},
       {{0, 21 * 4096 + 1600}, {23 * 4096 - 1600, 63 * 4096}}},
      {"a quiet candidate beats a longer loud one",
       concat({repeated(S, 10), {R, R}, repeated(S, 10), {Q}, repeated(S, 40)}),
       0,
       {},
       {{0, 22 * 4096 + 1600}, {23 * 4096 - 1600, 63 * 4096}}},
      {"with no quiet candidate the longest loud one is taken",
       concat({repeated(S, 10), {R, R}, repeated(S, 10), {R}, repeated(S, 40)}),
       0,
       {},
       {{0, 10 * 4096 + 1600}, {12 * 4096 - 1600, 63 * 4096}}},
      {"or the latest one when asked",
       concat({repeated(S, 10), {R, R}, repeated(S, 10), {R}, repeated(S, 40)}),
       0,
       with([](VadSegmentationConfig& c) { c.useMaxPossibleSilenceAtMaxSpeech = false; }),
       {{0, 22 * 4096 + 1600}, {23 * 4096 - 1600, 63 * 4096}}},
      {"chunks between the thresholds lengthen an open candidate",
       concat({repeated(S, 10), {R, M, M}, repeated(S, 10), {R}, repeated(S, 40)}),
       0,
       {},
       {{0, 10 * 4096 + 1600}, {13 * 4096 - 1600, 64 * 4096}}},
      {"chunks between the thresholds open no candidate",
       concat({repeated(S, 10), {M, M, M}, repeated(S, 10), {R}, repeated(S, 40)}),
       0,
       {},
       {{0, 23 * 4096 + 1600}, {24 * 4096 - 1600, 64 * 4096}}},
  };
  for (const SegmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(segment(c), c.expected);
  }
}

TEST_F(SpeechSegmenterTest, EmptyInputGivesNoSegments) {
  EXPECT_TRUE(manager_.segmentSpeech({}, VadSegmentationConfig::defaultConfig()).empty());
  EXPECT_TRUE(manager_.segmentSpeechAudio({}, VadSegmentationConfig::defaultConfig()).empty());
  EXPECT_TRUE(model_.calls().empty());
}

TEST_F(SpeechSegmenterTest, SegmentAudioCopiesTheSegmentsSamples) {
  std::vector<float> samples =
      testing::chunkSignal(concat({repeated(Q, 2), repeated(S, 3), repeated(Q, 5)}));
  const auto segments = manager_.segmentSpeech(samples, VadSegmentationConfig::defaultConfig());
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_DOUBLE_EQ(segments[0].startTime, (8192 - 1600) / 16000.0);
  EXPECT_DOUBLE_EQ(segments[0].endTime, (20480 + 1600) / 16000.0);
  EXPECT_EQ(segments[0].sampleCount(16000), 12288 + 3200);

  const auto pieces = manager_.segmentSpeechAudio(samples, VadSegmentationConfig::defaultConfig());
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0],
            std::vector<float>(samples.begin() + 8192 - 1600, samples.begin() + 20480 + 1600));
}

// 16,005 / 16,000 s times 16,000 is a hair below 16,005 in doubles: the last sample stays.
TEST_F(SpeechSegmenterTest, SegmentAudioKeepsEverySampleOfASegment) {
  std::vector<float> samples = testing::chunkSignal(repeated(S, 4));
  samples.resize(16005);
  const auto pieces = manager_.segmentSpeechAudio(samples, VadSegmentationConfig::defaultConfig());
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].size(), 16005u);
}

TEST_F(SpeechSegmenterTest, AnInvalidConfigurationIsRefusedBeforeScoring) {
  VadSegmentationConfig config;
  config.maxSpeechDuration = -1;
  EXPECT_THROW(manager_.segmentSpeech(testing::chunkSignal({S}), config), std::invalid_argument);
  EXPECT_TRUE(model_.calls().empty());
}

}  // namespace
}  // namespace corvane
