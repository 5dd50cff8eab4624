#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "engine/asr/streaming/streaming_unified_asr_manager.h"
#include "engine/asr/streaming/testing/scripted_unified_models.h"
#include "engine/asr/streaming/testing/unified_test_models.h"
#include "engine/asr/streaming/unified_asr_manager.h"

namespace corvane {
namespace unified_onnx_test {

using corvane::testing::ScriptedUnifiedModels;

// The recognizers on the tiny ONNX model folder: the runtime's encoder, decoder and joint decision
// hear the same bursts as the scripted ones.
TEST(UnifiedOnnxModelsTest, TheLiveRecognizerHearsEveryBurst) {
  StreamingUnifiedAsrManager recognizer;
  recognizer.loadModelsFromDirectory(corvane::testing::unifiedTestModelFolder());
  const std::vector<float> audio =
      ScriptedUnifiedModels::burstAudio(UnifiedConfig{}, 200, {3, 90, 170}, {40, 120});
  std::vector<std::string> partials;
  recognizer.setPartialTranscriptCallback(
      [&partials](const std::string& text) { partials.push_back(text); });
  for (std::size_t at = 0; at < audio.size(); at += 3000) {
    recognizer.appendSamples(
        std::span(audio).subspan(at, std::min<std::size_t>(3000, audio.size() - at)));
    recognizer.processBufferedAudio();
  }
  EXPECT_EQ(recognizer.finish(), "beep boop beep boop beep");
  ASSERT_FALSE(partials.empty());
  EXPECT_EQ(partials.front(), "beep");
  std::vector<double> starts;
  for (const TokenTiming& timing : recognizer.takePendingTokenTimings()) {
    starts.push_back(timing.startTime);
  }
  const std::vector<double> expected{3 * 0.08, 40 * 0.08, 90 * 0.08, 120 * 0.08, 170 * 0.08};
  ASSERT_EQ(starts.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(starts[i], expected[i], 1e-9);
}

TEST(UnifiedOnnxModelsTest, TheOfflineRecognizerJoinsItsWindows) {
  UnifiedConfig config;
  config.chunkFrames = 13;
  config.rightFrames = 13;
  UnifiedAsrManager recognizer(std::nullopt, config);
  recognizer.loadModelsFromDirectory(corvane::testing::unifiedTestModelFolder());
  // 313 frames of 1,280 samples hold the 400,000 the recognizer is given.
  const std::vector<float> audio =
      ScriptedUnifiedModels::burstAudio(config, 313, {5, 120, 170, 260}, {60, 150, 180, 300});
  EXPECT_EQ(recognizer.transcribe(std::span(audio).first(400000)),
            "beep boop beep boop beep boop beep boop");
}

}  // namespace unified_onnx_test
}  // namespace corvane
