#include "engine/foundation/vad_manager.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "engine/foundation/testing/scripted_vad_model.h"
#include "engine/foundation/vad_error.h"
#include "platform/audio/pcm_buffer.h"

namespace corvane {
namespace {

using testing::ScriptedVadModel;

// Samples 1, 2, 3, ... scaled small, so each position is recognisable.
std::vector<float> ramp(std::size_t count) {
  std::vector<float> samples(count);
  std::iota(samples.begin(), samples.end(), 1.0f);
  for (float& sample : samples) sample /= 100000.0f;
  return samples;
}

std::vector<float> slice(const std::vector<float>& values, std::size_t from, std::size_t to) {
  return {values.begin() + static_cast<std::ptrdiff_t>(from),
          values.begin() + static_cast<std::ptrdiff_t>(to)};
}

class VadManagerTest : public ::testing::Test {
 protected:
  ScriptedVadModel model_;
  VadManager manager_{VadConfig::defaultConfig(), model_.load()};
};

TEST_F(VadManagerTest, ShortChunkIsHeldAtItsLastSample) {
  const std::vector<float> chunk = ramp(1000);
  const VadResult result = manager_.processChunk(chunk);

  ASSERT_EQ(model_.calls().size(), 1u);
  const auto& audio = model_.calls()[0].audio;
  ASSERT_EQ(audio.size(), 4160u);
  EXPECT_EQ(slice(audio, 0, 64), std::vector<float>(64, 0.0f));
  EXPECT_EQ(slice(audio, 64, 1064), chunk);
  EXPECT_EQ(slice(audio, 1064, 4160), std::vector<float>(3096, chunk.back()));
  EXPECT_EQ(model_.calls()[0].hidden, std::vector<float>(128, 0.0f));

  EXPECT_FLOAT_EQ(result.probability, chunk.back());
  EXPECT_FALSE(result.isVoiceActive);
  EXPECT_GE(result.processingTime, 0.0);
  std::array<float, 64> held;
  held.fill(chunk.back());
  EXPECT_EQ(result.outputState.context, held);
  EXPECT_EQ(result.outputState.hiddenState[0], 1.0f);
  EXPECT_EQ(result.outputState.cellState[127], 2.0f);
}

TEST_F(VadManagerTest, EmptyChunkIsScoredAsSilence) {
  manager_.processChunk({});
  ASSERT_EQ(model_.calls().size(), 1u);
  EXPECT_EQ(model_.calls()[0].audio, std::vector<float>(4160, 0.0f));
}

TEST_F(VadManagerTest, GivenStateAndContextReachTheModel) {
  VadState state;
  state.hiddenState.fill(5);
  state.cellState.fill(6);
  state.context.fill(0.25f);
  const std::vector<float> chunk(4096, 0.9f);
  const VadResult result = manager_.processChunk(chunk, state);
  EXPECT_EQ(slice(model_.calls()[0].audio, 0, 64), std::vector<float>(64, 0.25f));
  EXPECT_EQ(model_.calls()[0].hidden, std::vector<float>(128, 5.0f));
  EXPECT_EQ(model_.calls()[0].cell, std::vector<float>(128, 6.0f));
  EXPECT_TRUE(result.isVoiceActive);
  EXPECT_EQ(result.outputState.hiddenState[0], 6.0f);
}

// A chunk longer than the model's 4,096 samples is scored in full, not cut to its start.
TEST_F(VadManagerTest, LongChunkIsScoredPieceByPiece) {
  std::vector<float> chunk(5000, 0.1f);
  chunk[4999] = 0.95f;  // speech only in the part past the first 4,096 samples
  const VadResult result = manager_.processChunk(chunk);

  ASSERT_EQ(model_.calls().size(), 2u);
  EXPECT_EQ(slice(model_.calls()[1].audio, 0, 64), std::vector<float>(64, 0.1f));
  EXPECT_EQ(slice(model_.calls()[1].audio, 64, 968), slice(chunk, 4096, 5000));
  EXPECT_EQ(model_.calls()[1].hidden, std::vector<float>(128, 1.0f));
  EXPECT_FLOAT_EQ(result.probability, 0.95f);
  EXPECT_TRUE(result.isVoiceActive);
  EXPECT_EQ(result.outputState.hiddenState[0], 2.0f);

  const VadStreamResult streamed = manager_.processStreamingChunk(
      chunk, VadStreamState::initial(), VadSegmentationConfig::defaultConfig(), false, 1);
  EXPECT_EQ(streamed.state.processedSamples, 5000);
  ASSERT_TRUE(streamed.event.has_value());
  EXPECT_TRUE(streamed.event->isSpeechStart());
}

TEST_F(VadManagerTest, BatchCarriesTheStateFromChunkToChunk) {
  const std::vector<float> samples = ramp(10000);
  const std::vector<VadResult> results = manager_.process(samples);

  ASSERT_EQ(results.size(), 3u);
  ASSERT_EQ(model_.calls().size(), 3u);
  EXPECT_EQ(model_.calls()[1].hidden, std::vector<float>(128, 1.0f));
  EXPECT_EQ(model_.calls()[2].cell, std::vector<float>(128, 4.0f));
  EXPECT_EQ(slice(model_.calls()[1].audio, 0, 64), slice(samples, 4032, 4096));
  EXPECT_EQ(slice(model_.calls()[2].audio, 64, 64 + 1808), slice(samples, 8192, 10000));
  EXPECT_EQ(slice(model_.calls()[2].audio, 64 + 1808, 4160),
            std::vector<float>(4096 - 1808, samples.back()));
  EXPECT_FLOAT_EQ(results[0].probability, samples[4095]);
  EXPECT_EQ(results[2].outputState.hiddenState[0], 3.0f);

  EXPECT_TRUE(manager_.processSamples({}).empty());
  EXPECT_EQ(model_.calls().size(), 3u);
}

TEST_F(VadManagerTest, BufferInTheModelsFormatIsScoredAsItIs) {
  const std::vector<float> samples = testing::chunkSignal({0.9f, 0.1f});
  platform::audio::PcmBuffer buffer(platform::audio::makeFormat(16000, 1), 8192);
  buffer.appendInterleaved(samples.data(), 8192);
  const std::vector<VadResult> results = manager_.process(buffer);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_FLOAT_EQ(results[0].probability, 0.9f);
  EXPECT_FLOAT_EQ(results[1].probability, 0.1f);
}

TEST_F(VadManagerTest, StreamingEmptyChunkLeavesThePositionAlone) {
  VadStreamState state = VadStreamState::initial();
  state.processedSamples = 8192;
  const auto result =
      manager_.processStreamingChunk({}, state, VadSegmentationConfig::defaultConfig(), false, 1);
  EXPECT_EQ(result.state.processedSamples, 8192);
  EXPECT_EQ(result.state.modelState.hiddenState[0], 1.0f);
  EXPECT_FALSE(result.event.has_value());
}

// The application's gate: threshold 0.15, so the negative threshold is 0.01.
TEST(VadManagerThresholdTest, LowDetectorThresholdFloorsTheNegativeThreshold) {
  ScriptedVadModel model;
  VadConfig config;
  config.defaultThreshold = 0.15f;
  VadManager manager(config, model.load());
  const auto defaults = VadSegmentationConfig::defaultConfig();

  auto result = manager.processStreamingChunk(std::vector<float>(4096, 0.2f),
                                              VadStreamState::initial(), defaults, false, 1);
  ASSERT_TRUE(result.event && result.event->isSpeechStart());
  result = manager.processStreamingChunk(std::vector<float>(4096, 0.05f), result.state, defaults,
                                         false, 1);
  EXPECT_FALSE(result.state.tempEndSample.has_value());
  result = manager.processStreamingChunk(std::vector<float>(4096, 0.005f), result.state, defaults,
                                         false, 1);
  EXPECT_EQ(result.state.tempEndSample, 12288);
}

TEST(VadManagerOutputTest, OutputsAreFoundUnderConvertedNames) {
  ScriptedVadModel model(ScriptedVadModel::Options{std::nullopt, true});
  VadManager manager(VadConfig::defaultConfig(), model.load());
  const VadResult first = manager.processChunk(std::vector<float>(4096, 0.5f));
  const VadResult second = manager.processChunk(std::vector<float>(4096, 0.25f), first.outputState);
  EXPECT_FLOAT_EQ(second.probability, 0.25f);
  EXPECT_EQ(second.outputState.cellState[0], 4.0f);
}

TEST(VadManagerOutputTest, MissingOutputFailsTheChunk) {
  const std::pair<const char*, const char*> cases[] = {
      {"vad_output", "Model processing failed: Model processing failed: No VAD output"},
      {"new_hidden_state",
       "Model processing failed: Model processing failed: No new hidden state output"},
      {"new_cell_state",
       "Model processing failed: Model processing failed: No new cell state output"},
  };
  for (const auto& [omitted, description] : cases) {
    SCOPED_TRACE(omitted);
    ScriptedVadModel model(ScriptedVadModel::Options{omitted, false});
    VadManager manager(VadConfig::defaultConfig(), model.load());
    try {
      manager.process(std::vector<float>(10000, 0.5f));
      ADD_FAILURE() << "scored without " << omitted;
    } catch (const VadError& error) {
      EXPECT_EQ(error.kind(), VadErrorKind::modelProcessingFailed);
      EXPECT_STREQ(error.what(), description);
    }
    // The batch stops at the first failure.
    EXPECT_EQ(model.calls().size(), 1u);
  }
}

TEST(VadManagerOutputTest, NoModelMeansNotInitialized) {
  VadManager manager(VadConfig::defaultConfig(), nullptr);
  EXPECT_FALSE(manager.isAvailable());
  try {
    manager.processStreamingChunk(std::vector<float>(4096, 0.5f), VadStreamState::initial(),
                                  VadSegmentationConfig::defaultConfig(), false, 1);
    ADD_FAILURE() << "scored without a model";
  } catch (const VadError& error) {
    EXPECT_EQ(error.kind(), VadErrorKind::notInitialized);
    EXPECT_STREQ(error.what(), "VAD system not initialized");
  }
}

TEST(VadConfigTest, Defaults) {
  const VadConfig config = VadConfig::defaultConfig();
  EXPECT_EQ(config.defaultThreshold, 0.85f);
  EXPECT_FALSE(config.debugMode);
  EXPECT_EQ(config.computeUnits, platform::ml::MLComputeUnits::cpuAndNeuralEngine);
  EXPECT_EQ(VadState{}.context, (std::array<float, 64>{}));
}

}  // namespace
}  // namespace corvane
