#include "engine/diarization/sortformer/sortformer_state_updater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/diarization/sortformer/sortformer_error.h"
#include "platform/testing/temporary_folder.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace sortformer_state_updater_test {

constexpr std::int64_t kDims = SortformerConfig::preEncoderDims;
constexpr std::int64_t kSpeakers = SortformerConfig::numSpeakers;

SortformerConfig geometry(std::int64_t chunkLen, std::int64_t right, std::int64_t fifoLen,
                          std::int64_t cacheLen, std::int64_t period) {
  return SortformerConfig::make(std::nullopt, ModelNames::Sortformer::ModelPrecision::fp16,
                                chunkLen, 1, right, fifoLen, cacheLen, period, 0.2f, 3, 0.25f,
                                0.05f, 0.75f, 1.5f, 0.5f, false);
}

std::vector<float> readFloats(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

struct ReferenceRun {
  const char* name;
  int seed;
  int chunks;
  SortformerConfig config;
};

void PrintTo(const ReferenceRun& run, std::ostream* out) { *out << run.name; }

class SortformerStateReferenceTest : public ::testing::TestWithParam<ReferenceRun> {};

// Every step's activities and state equal those of the numpy transcription
// (tools/engine/sortformer/state_update_reference.py) on random embeddings and activities:
// silent, single-speaker, overlapping and arbitrary frames, the FIFO popping into the cache and
// the cache compressed again and again.
TEST_P(SortformerStateReferenceTest, MatchesTheNumpyTranscription) {
  const ReferenceRun& run = GetParam();
  const SortformerConfig& config = run.config;
  platform::testing::TemporaryFolder folder;
  std::ostringstream command;
  command << "/usr/bin/python3 '" << SAYL_SORTFORMER_STATE_REFERENCE << "' " << run.seed << ' '
          << run.chunks << ' ' << config.chunkLen << ' ' << config.chunkLeftContext << ' '
          << config.chunkRightContext << ' ' << config.fifoLen << ' ' << config.spkcacheLen << ' '
          << config.spkcacheUpdatePeriod << ' ' << config.spkcacheSilFramesPerSpk << " '"
          << folder.path().string() << "'";
  ASSERT_EQ(std::system(command.str().c_str()), 0) << command.str();

  const SortformerStateUpdater updater(config);
  SortformerStreamingState state(config);
  // A second state goes through one result and one set of buffers kept across the steps, as in
  // a stream: storage reused from step to step must change no value.
  SortformerStreamingState reusing(config);
  StreamingUpdateResult keptResult;
  SortformerCompressionBuffers keptBuffers;
  std::ifstream steps(folder / "steps.txt");
  bool compressed = false;
  for (int i = 0; i < run.chunks; ++i) {
    SCOPED_TRACE("step " + platform::text::integerText(i));
    const std::string suffix = "_" + platform::text::integerText(i) + ".f32";
    std::int64_t left = 0, right = 0, cacheLength = 0, fifoLength = 0, silenceCount = 0;
    int hasCachePreds = 0;
    steps >> left >> right >> cacheLength >> fifoLength >> silenceCount >> hasCachePreds;
    const std::vector<float> chunk = readFloats(folder / ("chunk" + suffix));
    const std::vector<float> preds = readFloats(folder / ("preds" + suffix));
    const StreamingUpdateResult result = updater.streamingUpdate(state, chunk, preds, left, right);
    updater.streamingUpdate(reusing, chunk, preds, left, right, keptResult, keptBuffers);
    EXPECT_EQ(keptResult.confirmed, result.confirmed);
    EXPECT_EQ(keptResult.tentative, result.tentative);
    ASSERT_EQ(reusing, state);
    EXPECT_EQ(result.confirmed, readFloats(folder / ("confirmed" + suffix)));
    EXPECT_EQ(result.tentative, readFloats(folder / ("tentative" + suffix)));
    ASSERT_EQ(state.spkcacheLength, cacheLength);
    ASSERT_EQ(state.fifoLength, fifoLength);
    EXPECT_EQ(state.silenceFrameCount, silenceCount);
    ASSERT_EQ(state.spkcachePreds.has_value(), hasCachePreds == 1);
    if (state.spkcachePreds) {
      compressed = true;
      ASSERT_EQ(*state.spkcachePreds, readFloats(folder / ("spkcache_preds" + suffix)));
    }
    ASSERT_EQ(state.spkcache, readFloats(folder / ("spkcache" + suffix)));
    EXPECT_EQ(state.fifo, readFloats(folder / ("fifo" + suffix)));
    EXPECT_EQ(*state.fifoPreds, readFloats(folder / ("fifo_preds" + suffix)));
    EXPECT_EQ(state.meanSilenceEmbedding, readFloats(folder / ("mean" + suffix)));
    EXPECT_LE(state.fifoLength, config.fifoLen);
  }
  EXPECT_TRUE(compressed);
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, SortformerStateReferenceTest,
    ::testing::Values(ReferenceRun{"SmallCache", 7, 24, geometry(6, 7, 12, 40, 8)},
                      ReferenceRun{"FastPreset", 11, 48, SortformerConfig::fastV2_1()},
                      ReferenceRun{"BalancedPreset", 3, 60, SortformerConfig::balancedV2()}),
    [](const ::testing::TestParamInfo<ReferenceRun>& info) { return info.param.name; });

std::vector<float> frames(std::int64_t count, std::int64_t width, float value) {
  return std::vector<float>(static_cast<std::size_t>(count * width), value);
}

std::string errorText(const SortformerStateUpdater& updater, SortformerStreamingState& state,
                      std::int64_t chunkFrames, std::int64_t predFrames, std::int64_t predsMissing,
                      std::int64_t left, std::int64_t right) {
  try {
    std::vector<float> preds = frames(predFrames, kSpeakers, 0.9f);
    preds.resize(preds.size() - static_cast<std::size_t>(predsMissing));
    updater.streamingUpdate(state, frames(chunkFrames, kDims, 1.0f), preds, left, right);
  } catch (const SortformerError& error) {
    return error.what();
  }
  return "no error";
}

TEST(SortformerStateUpdaterTest, ShortInputsNameWhatIsMissing) {
  const SortformerConfig& config = SortformerConfig::defaultConfig();
  const SortformerStateUpdater updater(config);
  SortformerStreamingState fresh(config);
  // Chunk of 14 frames: core 6 after a left context of 1 and a right context of 7.
  EXPECT_EQ(errorText(updater, fresh, 14, 14, 1, 1, 7),
            "Insufficient preds length: Not enough predictions for tentative predictions in "
            "streaming update: 56 > 55");
  EXPECT_EQ(errorText(updater, fresh, 14, 7, 1, 1, 7),
            "Insufficient preds length: Not enough predictions for chunk in streaming update: "
            "28 > 27");
  EXPECT_EQ(fresh, SortformerStreamingState(config));
  // Contexts longer than the chunk leave no core at all.
  EXPECT_EQ(errorText(updater, fresh, 5, 14, 0, 1, 7),
            "Insufficient chunk length: Not enough chunk embeddings for streaming update: 512 > "
            "2560");

  SortformerStreamingState running(config);
  updater.streamingUpdate(running, frames(13, kDims, 1.0f), frames(13, kSpeakers, 0.9f), 0, 7);
  ASSERT_EQ(running.fifoLength, 6);
  EXPECT_EQ(errorText(updater, running, 14, 5, 0, 1, 7),
            "Insufficient preds length: Not enough predictions for FIFO in streaming update: 24 > "
            "20");
  EXPECT_EQ(running.fifoLength, 6);
}

TEST(SortformerStateUpdaterTest, FirstChunkFillsTheFifoWithItsCore) {
  const SortformerConfig& config = SortformerConfig::defaultConfig();
  const SortformerStateUpdater updater(config);
  SortformerStreamingState state(config);
  std::vector<float> preds = frames(13, kSpeakers, 0.1f);
  preds[6 * kSpeakers] = 0.7f;  // the first right-context frame
  const StreamingUpdateResult result =
      updater.streamingUpdate(state, frames(13, kDims, 2.0f), preds, 0, 7);
  EXPECT_EQ(result.confirmedFrameCount(), 6);
  EXPECT_EQ(result.tentativeFrameCount(), 7);
  EXPECT_EQ(result.tentative[0], 0.7f);
  EXPECT_EQ(state.fifoLength, 6);
  EXPECT_EQ(state.fifo.size(), static_cast<std::size_t>(6 * kDims));
  EXPECT_EQ(state.spkcacheLength, 0);
  EXPECT_FALSE(state.spkcachePreds.has_value());
}

TEST(SortformerStateUpdaterTest, SilenceIsStrictlyBelowTheThreshold) {
  // FIFO of 6 frames: the second chunk pops all twelve at once into the cache.
  const SortformerConfig config = geometry(6, 0, 6, 40, 12);
  const SortformerStateUpdater updater(config);
  SortformerStreamingState state(config);
  std::vector<float> preds = frames(6, kSpeakers, 0.0f);
  preds[0] = 0.2f;  // frame 0 sums to the threshold exactly
  std::vector<float> chunk = frames(6, kDims, 1.0f);
  std::fill(chunk.begin() + kDims, chunk.end(), 3.0f);
  updater.streamingUpdate(state, chunk, preds, 0, 0);
  // The FIFO's activities are refreshed from the second prediction.
  std::vector<float> second = frames(13, kSpeakers, 0.0f);
  second[0] = 0.2f;
  updater.streamingUpdate(state, frames(7, kDims, 5.0f), second, 1, 0);
  EXPECT_EQ(state.fifoLength, 0);
  EXPECT_EQ(state.spkcacheLength, 12);
  EXPECT_EQ(state.silenceFrameCount, 11);
  // Five frames of 3 and six of 5.
  EXPECT_FLOAT_EQ(state.meanSilenceEmbedding[0], (5.0f * 3.0f + 6.0f * 5.0f) / 11.0f);
}

TEST(SortformerStateUpdaterTest, CompressionWithoutSpeechLeavesSilenceBlocks) {
  const SortformerConfig config = geometry(6, 0, 12, 40, 8);
  const SortformerStateUpdater updater(config);
  SortformerStreamingState state(config);
  state.spkcacheLength = 48;
  state.spkcache = frames(48, kDims, 4.0f);
  state.spkcachePreds = frames(48, kSpeakers, 0.3f);
  std::fill(state.meanSilenceEmbedding.begin(), state.meanSilenceEmbedding.end(), -1.0f);
  SortformerCompressionBuffers buffers;
  updater.compressSpkcache(state, buffers);
  ASSERT_EQ(state.spkcacheLength, 40);
  ASSERT_EQ(state.spkcache.size(), static_cast<std::size_t>(40 * kDims));
  EXPECT_EQ(state.spkcache, frames(40, kDims, -1.0f));
  EXPECT_EQ(*state.spkcachePreds, frames(40, kSpeakers, 0.0f));
}

TEST(SortformerStateUpdaterTest, CompressionKeepsSpeakerBlocksInTimeOrder) {
  // Capacity 40 with three silence slots per speaker: seven frames per speaker block.
  const SortformerConfig config = geometry(6, 0, 12, 40, 8);
  const SortformerStateUpdater updater(config);
  SortformerStreamingState state(config);
  state.spkcacheLength = 48;
  state.spkcachePreds = frames(48, kSpeakers, 0.01f);
  for (std::int64_t frame = 0; frame < 48; ++frame) {
    state.spkcache.insert(state.spkcache.end(), kDims, static_cast<float>(frame));
    // Speaker 1 speaks alone on every even frame; nobody else speaks.
    if (frame % 2 == 0)
      (*state.spkcachePreds)[static_cast<std::size_t>(frame * kSpeakers + 1)] = 0.9f;
  }
  SortformerCompressionBuffers buffers;
  updater.compressSpkcache(state, buffers);
  std::vector<float> firstValues;
  for (std::int64_t slot = 0; slot < 40; ++slot) {
    firstValues.push_back(state.spkcache[static_cast<std::size_t>(slot * kDims)]);
  }
  // Speaker 0 has only its silence slots; speaker 1 keeps frames in time order then its own
  // silence; the rest of the cache is the silence embedding (zeros here).
  EXPECT_EQ(firstValues[0], 0.0f);
  EXPECT_EQ(firstValues[2], 0.0f);
  for (std::int64_t slot = 4; slot < 4 + 23; ++slot) {
    EXPECT_LT(firstValues[static_cast<std::size_t>(slot - 1)],
              firstValues[static_cast<std::size_t>(slot)])
        << slot;
  }
  EXPECT_FLOAT_EQ((*state.spkcachePreds)[4 * kSpeakers + 1], 0.9f);
}

TEST(SortformerStateUpdaterTest, SigmoidOfLogits) {
  const std::vector<float> values =
      SortformerStateUpdater::applySigmoid(std::vector<float>{0.0f, 2.0f});
  EXPECT_FLOAT_EQ(values[0], 0.5f);
  EXPECT_FLOAT_EQ(values[1], 1.0f / (1.0f + std::exp(-2.0f)));
}

}  // namespace sortformer_state_updater_test
}  // namespace corvane
