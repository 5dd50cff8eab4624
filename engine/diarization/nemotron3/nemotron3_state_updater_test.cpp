#include "engine/diarization/nemotron3/nemotron3_state_updater.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "platform/testing/temporary_folder.h"
#include "platform/text/number_text.h"

namespace corvane::nemotron3_state_updater_test {
namespace {

// Four speakers, three-value embeddings, a cache of 16 and a FIFO of 6, windows of 1 + 3 + 1.
Nemotron3Config smallConfig() {
  Nemotron3Config config(3, 1, 1, 6, 16, 4, "small.mlmodelc", false);
  config.numSpeakers = 4;
  config.preEncoderDims = 3;
  config.upsampleFactor = 2;
  return config;
}

std::vector<float> readFloats(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<float> values(static_cast<std::size_t>(in.tellg()) / sizeof(float));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(values.data()),
          static_cast<std::streamsize>(values.size() * sizeof(float)));
  return values;
}

TEST(Nemotron3StateUpdaterTest, FollowsTheNumpyTranscriptionOverRandomSteps) {
  const platform::testing::TemporaryFolder folder;
  constexpr int kSteps = 60;
  const std::string command = std::string("/usr/bin/python3 '") + SAYL_NEMOTRON3_STATE_REFERENCE +
                              "' '" + folder.path().string() + "' 11 " +
                              platform::text::integerText(kSteps) + " 4 3 2 16 6 4 1 3 1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const Nemotron3Config config = smallConfig();
  const Nemotron3StateUpdater updater(config, std::vector<float>(3, -0.5f));
  Nemotron3StreamingState state(config);
  // One result and one set of buffers for every step, as in a stream.
  Nemotron3ChunkResult result;
  Nemotron3StateUpdater::Buffers buffers;
  int compressions = 0;
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE(step);
    const auto file = [&](const char* name) {
      return readFloats(folder.path() / ("step" + platform::text::integerText(step) + "_" + name));
    };
    const auto meta = file("meta");
    const bool wasCompressed = state.spkcacheCompressed;
    updater.update(state, file("embeddings"), std::lround(meta[0]), file("predictions"),
                   file("highres"), std::lround(meta[1]), std::lround(meta[2]), result, buffers);
    EXPECT_EQ(result.probabilities, file("result"));
    EXPECT_EQ(result.frameCount, static_cast<std::int64_t>(file("result").size() / 4));
    EXPECT_EQ(result.numSpeakers, 4);
    const auto lengths = file("lengths");
    ASSERT_EQ(state.spkcacheLength, std::lround(lengths[0]));
    ASSERT_EQ(state.fifoLength, std::lround(lengths[1]));
    EXPECT_EQ(state.spkcacheCompressed, lengths[2] == 1.0f);
    ASSERT_EQ(state.spkcache, file("spkcache"));
    ASSERT_EQ(state.spkcachePreds, file("spkcache_preds"));
    EXPECT_EQ(state.fifo, file("fifo"));
    EXPECT_EQ(state.fifoPreds, file("fifo_preds"));
    if (state.spkcacheLength == 16 && (!wasCompressed || state.spkcacheCompressed)) ++compressions;
  }
  EXPECT_GT(compressions, 10);
}

TEST(Nemotron3StateUpdaterTest, HowManyFramesLeaveTheFifo) {
  struct Case {
    const char* name;
    std::int64_t fifoLen;
    std::int64_t period;
    std::int64_t fifoBefore;
    std::int64_t chunkLength;
    std::int64_t popped;
  };
  const Case cases[] = {
      {"FIFO not full", 40, 40, 30, 4, 0},
      {"fast: one period", 40, 40, 40, 4, 40},
      {"low: one period", 264, 222, 264, 9, 222},
      {"no new frame: all of it", 40, 40, 25, 0, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Nemotron3Config config(9, 0, 4, c.fifoLen, 264, c.period, "x.mlmodelc", false);
    const Nemotron3StateUpdater updater(config, std::vector<float>(512, 0.0f));
    Nemotron3StreamingState state(config);
    state.fifoLength = c.fifoBefore;
    const std::int64_t packed = config.packedFrames();
    const std::vector<float> predictions(static_cast<std::size_t>(packed * 8), 0.7f);
    const std::vector<float> highRes(static_cast<std::size_t>(packed * 8 * 8), 0.3f);
    const std::vector<float> embeddings(static_cast<std::size_t>(13 * 512), 1.0f);
    Nemotron3ChunkResult result;
    Nemotron3StateUpdater::Buffers buffers;
    updater.update(state, embeddings, c.chunkLength, predictions, highRes, 0, 4, result, buffers);
    EXPECT_EQ(result.frameCount, std::min<std::int64_t>(c.chunkLength, 9) * 8);
    EXPECT_EQ(state.fifoLength, c.fifoBefore + std::min<std::int64_t>(c.chunkLength, 9) - c.popped);
    EXPECT_EQ(state.spkcacheLength, c.popped);
  }
}

TEST(Nemotron3StateUpdaterTest, ACompressedCacheKeepsConfidentFramesPerSpeakerAndSilenceRows) {
  Nemotron3Config config = smallConfig();
  config.scoresBoostLatest = 0.0f;
  const std::vector<float> silence{-0.5f, -0.5f, -0.5f};
  const Nemotron3StateUpdater updater(config, silence);
  // 20 frames: speaker 0 speaks in frames 0-2, speaker 1 in 10-12, the other two never.
  constexpr std::int64_t kFrames = 20;
  std::vector<float> predictions;
  std::vector<float> embeddings;
  for (std::int64_t frame = 0; frame < kFrames; ++frame) {
    predictions.insert(predictions.end(), {frame < 3 ? 0.95f : 0.05f,
                                           frame >= 10 && frame < 13 ? 0.9f : 0.1f, 0.2f, 0.0f});
    embeddings.insert(embeddings.end(), {static_cast<float>(frame), 0.0f, 1.0f});
  }
  Nemotron3StateUpdater::CompressedCache cache;
  Nemotron3StateUpdater::Buffers buffers;
  updater.compressSpeakerCache(embeddings, predictions, kFrames, cache, buffers);
  ASSERT_EQ(cache.embeddings.size(), 16u * 3u);
  // Grouped by speaker, each group in time order with its silence row last; the silent speakers
  // give only their silence rows, and the slots left over are silence too.
  std::vector<float> firstValues;
  for (std::size_t row = 0; row < 16; ++row) firstValues.push_back(cache.embeddings[row * 3]);
  EXPECT_EQ(std::vector<float>(firstValues.begin(), firstValues.begin() + 4),
            (std::vector<float>{0, 1, 2, -0.5f}));
  EXPECT_EQ(std::vector<float>(firstValues.begin() + 4, firstValues.begin() + 8),
            (std::vector<float>{10, 11, 12, -0.5f}));
  for (std::size_t row = 8; row < 16; ++row) {
    EXPECT_EQ(firstValues[row], -0.5f) << row;
    EXPECT_EQ(cache.predictions[row * 4], 0.0f);
  }
  EXPECT_FLOAT_EQ(cache.predictions[0], 0.95f);
}

TEST(Nemotron3StateUpdaterTest, ScoringSteps) {
  Nemotron3Config config = smallConfig();
  const Nemotron3StateUpdater updater(config, {});
  const std::vector<float> predictions{0.9f, 0.1f, 0.6f, 0.5f};
  std::vector<float> scores;
  updater.logPredictionScores(predictions, 1, scores);
  const float sumNot = std::log(0.25f) + std::log(0.9f) + std::log(0.4f) + std::log(0.5f);
  EXPECT_NEAR(scores[0], std::log(0.9f) - std::log(0.25f) + sumNot + 0.6931472f, 1e-6);
  EXPECT_NEAR(scores[1], std::log(0.25f) - std::log(0.9f) + sumNot + 0.6931472f, 1e-6);

  std::vector<float> disabled = scores;
  updater.disableLowScores(predictions, disabled, 1, 1);
  constexpr float kOff = -std::numeric_limits<float>::infinity();
  EXPECT_EQ(disabled[1], kOff);
  EXPECT_EQ(disabled[3], kOff);  // exactly 0.5 is not speech

  // Ties: the earlier frame is boosted first.
  std::vector<float> tied{1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
  std::vector<std::int64_t> ranked;
  updater.boostTopScores(tied, 3, 2, 1.0f, ranked);
  EXPECT_FLOAT_EQ(tied[0], 1.6931472f);
  EXPECT_FLOAT_EQ(tied[4], 1.0f);
  EXPECT_FLOAT_EQ(tied[8], 2.6931472f);
}

}  // namespace
}  // namespace corvane::nemotron3_state_updater_test
