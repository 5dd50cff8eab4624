#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/asr/offline/testing/offline_download_fixture.h"
#include "engine/asr/streaming/streaming_unified_asr_manager.h"
#include "engine/asr/streaming/testing/scripted_unified_models.h"
#include "engine/asr/streaming/testing/unified_test_models.h"
#include "engine/asr/streaming/unified_asr_manager.h"
#include "engine/foundation/asr_error.h"
#include "engine/models/repo.h"

namespace corvane {
namespace unified_onnx_test {

namespace fs = std::filesystem;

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

// The tiny folder published on a loopback hub, where the recognizers look for it.
class UnifiedDownloadTest : public testing::OfflineDownloadFixture {
 protected:
  void SetUp() override {
    OfflineDownloadFixture::SetUp();
    const fs::path folder = corvane::testing::unifiedTestModelFolder();
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      hub_.addFile(repoId(Repo::parakeetUnified), "main",
                   fs::relative(entry.path(), folder).generic_string(),
                   testing::readFile(entry.path()));
    }
  }

  static UnifiedConfig offlineConfig() {
    UnifiedConfig config;
    config.chunkFrames = 13;
    config.rightFrames = 13;
    return config;
  }
};

TEST_F(UnifiedDownloadTest, TheOfflineRecognizerFetchesWhatItLacksAndTranscribes) {
  const std::vector<float> audio =
      ScriptedUnifiedModels::burstAudio(offlineConfig(), 200, {5, 120}, {60, 150});
  const fs::path folder = modelsFolder() / "parakeet-unified-en-0.6b";
  {
    UnifiedAsrManager recognizer(std::nullopt, offlineConfig());
    recognizer.loadModels();
    EXPECT_TRUE(fs::exists(folder / "parakeet_unified_encoder_int8.mlmodelc" / "model.onnx"));
    EXPECT_TRUE(fs::exists(folder / "vocab.json"));
    EXPECT_EQ(recognizer.transcribe(audio), "beep boop beep boop");
  }
  // Only the offline encoder is missing: just it is fetched.
  fs::remove_all(folder / "parakeet_unified_encoder_int8.mlmodelc");
  hub_.clearRequests();
  UnifiedAsrManager again(std::nullopt, offlineConfig());
  again.downloadAndLoadModels(std::nullopt, std::nullopt, recorder());
  std::set<std::string> fetched;
  for (const auto& request : hub_.requests()) {
    const std::size_t at = request.target.find("/resolve/main/");
    if (at != std::string::npos) fetched.insert(request.target.substr(at + 14));
  }
  EXPECT_EQ(fetched, (std::set<std::string>{"parakeet_unified_encoder_int8.mlmodelc/coremldata.bin",
                                            "parakeet_unified_encoder_int8.mlmodelc/model.onnx"}));
  EXPECT_FALSE(reports().empty());
  EXPECT_EQ(again.transcribe(audio), "beep boop beep boop");
}

TEST_F(UnifiedDownloadTest, AGivenFolderHoldsTheModelsAndAMissingEncoderIsAnError) {
  const fs::path root = models() / "elsewhere";
  UnifiedAsrManager recognizer(std::nullopt, offlineConfig());
  recognizer.downloadAndLoadModels(root);
  EXPECT_TRUE(fs::exists(root / "parakeet-unified-en-0.6b" / "parakeet_unified_decoder.mlmodelc"));
  EXPECT_FALSE(fs::exists(modelsFolder()));

  // The hub has no fp16 offline encoder: the download fails and nothing is loaded.
  UnifiedAsrManager half(std::nullopt, offlineConfig(), UnifiedEncoderPrecision::fp16);
  EXPECT_ANY_THROW(half.downloadAndLoadModels(root));
  EXPECT_THROW(half.transcribe(std::vector<float>(16000)), ASRError);
}

}  // namespace unified_onnx_test
}  // namespace corvane
