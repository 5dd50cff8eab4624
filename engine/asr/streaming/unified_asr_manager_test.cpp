#include "engine/asr/streaming/unified_asr_manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/asr/streaming/testing/scripted_unified_models.h"
#include "engine/asr/vocabulary/ctc_models.h"
#include "engine/asr/vocabulary/custom_vocabulary.h"
#include "engine/foundation/asr_error.h"

namespace corvane {
namespace unified_asr_manager_test {

using corvane::testing::ScriptedUnifiedModels;

UnifiedConfig offlineConfig() {
  UnifiedConfig config;
  config.chunkFrames = 13;
  config.rightFrames = 13;
  return config;
}

TEST(UnifiedBatchLayoutTest, PlansFifteenSecondWindowsThatReachPastTheirPredecessor) {
  const UnifiedBatchLayout layout{offlineConfig()};
  EXPECT_EQ(layout.windowSamples(), 239360);
  EXPECT_EQ(layout.overlapSamples(), 32000);
  EXPECT_EQ(layout.strideSamples(), 207360);
  struct Case {
    std::int64_t samples;
    std::vector<std::int64_t> starts;
  };
  const Case cases[] = {{0, {}},
                        {1, {0}},
                        {239360, {0}},
                        {239361, {0, 207360}},
                        {400000, {0, 207360}},
                        {446720, {0, 207360}},
                        {446721, {0, 207360, 414720}}};
  for (const Case& c : cases) EXPECT_EQ(layout.windowStarts(c.samples), c.starts) << c.samples;
}

TEST(UnifiedAsrManagerTimingsTest, TokensNeverOverlapNorOutlastTheAudio) {
  const std::map<std::int64_t, std::string> pieces{{1, "\u2581a"}, {2, "b"}, {3, "\u2581c"}};
  const std::vector<ChunkToken> entries{
      {1, 10, 0.5f, 0}, {2, 10, 0.6f, 0}, {9, 11, 1, 0}, {3, 11, 0.7f, 0}, {2, 40, 0.8f, 0}};
  const std::vector<TokenTiming> timings =
      UnifiedAsrManager::tokenTimings(entries, pieces, 3.25, 0.08);
  ASSERT_EQ(timings.size(), 4u);
  // A token in the same frame cuts the one before it to nothing; one a frame later meets it.
  EXPECT_DOUBLE_EQ(timings[0].endTime, timings[0].startTime);
  EXPECT_DOUBLE_EQ(timings[1].endTime, 0.88);
  EXPECT_DOUBLE_EQ(timings[2].startTime, 0.88);
  EXPECT_EQ(timings[2].token, " c");
  // The last ends with the audio, never before its own start.
  EXPECT_DOUBLE_EQ(timings[3].endTime, 3.25);
  EXPECT_DOUBLE_EQ(UnifiedAsrManager::tokenTimings(entries, pieces, 1.0, 0.08)[3].endTime, 3.2);
  EXPECT_TRUE(UnifiedAsrManager::tokenTimings(entries, {}, 3.25, 0.08).empty());
}

class UnifiedAsrManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { recognizer_.loadModelsFromDirectory(models_.folder()); }

  ScriptedUnifiedModels models_{offlineConfig(), UnifiedEncoderPrecision::int8, std::nullopt,
                                ScriptedUnifiedModels::Encoder::offline};
  UnifiedAsrManager recognizer_{std::nullopt, offlineConfig()};
};

TEST_F(UnifiedAsrManagerTest, JoinsTheWindowsWithEveryBurstOnce) {
  // 400,000 of 400,640 samples: windows at 0 and 207,360 (frame 162), overlapping until frame
  // 187.
  const std::vector<int> longOnsets{5, 120, 170, 260};
  const std::vector<int> doubleOnsets{60, 150, 180, 300};
  const std::vector<float> audio =
      ScriptedUnifiedModels::burstAudio(offlineConfig(), 313, longOnsets, doubleOnsets);
  const UnifiedAsrManager::TranscriptionWithTimings result =
      recognizer_.transcribeWithTimings(std::span(audio).first(400000));
  EXPECT_EQ(result.text, "beep boop beep boop beep boop beep boop");
  std::vector<double> starts;
  for (const TokenTiming& timing : result.tokenTimings) starts.push_back(timing.startTime);
  std::vector<double> expected;
  for (int frame : {5, 60, 120, 150, 170, 180, 260, 300}) expected.push_back(frame * 0.08);
  ASSERT_EQ(starts.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(starts[i], expected[i], 1e-9);
  EXPECT_EQ(models_.encoderPredictions(), 2);
}

TEST_F(UnifiedAsrManagerTest, NoAudioRunsNoModel) {
  EXPECT_EQ(recognizer_.transcribe({}), "");
  EXPECT_TRUE(recognizer_.transcribeWithTimings({}).tokenTimings.empty());
  EXPECT_EQ(models_.encoderPredictions(), 0);
}

TEST_F(UnifiedAsrManagerTest, StreamingCollectsUntilFinishAndKeepsTheAudioOfAFailedOne) {
  std::vector<std::string> reported;
  recognizer_.setPartialTranscriptCallback(
      [&reported](const std::string& text) { reported.push_back(text); });
  EXPECT_EQ(recognizer_.finish(), "");
  const std::vector<float> audio = ScriptedUnifiedModels::burstAudio(offlineConfig(), 30, {4}, {});
  recognizer_.appendSamples(audio);
  recognizer_.processBufferedAudio();
  EXPECT_EQ(recognizer_.partialTranscript(), "");
  EXPECT_EQ(models_.encoderPredictions(), 0);
  models_.failEncoder(1);
  EXPECT_ANY_THROW(recognizer_.finish());
  EXPECT_EQ(recognizer_.finish(), "beep");
  EXPECT_EQ(recognizer_.partialTranscript(), "beep");
  EXPECT_EQ(reported, (std::vector<std::string>{"", "beep"}));
}

TEST_F(UnifiedAsrManagerTest, ABoostingSessionWithoutAResultKeepsTheDecodedText) {
  {
    std::ofstream(models_.folder() / "tokenizer.json")
        << R"({"model": {"type": "BPE", "vocab": {"\u2581": 0, "b": 1, "e": 2, "p": 3}, )"
        << R"("merges": []}})";
  }
  CtcModels ctcModels;
  ctcModels.folder = models_.folder();
  CustomVocabularyContext vocabulary;
  vocabulary.terms.emplace_back("Beep");
  recognizer_.configureVocabularyBoosting(vocabulary, ctcModels);
  const std::vector<float> audio =
      ScriptedUnifiedModels::burstAudio(offlineConfig(), 40, {4, 30}, {17});
  EXPECT_EQ(recognizer_.transcribe(audio), "beep boop beep");
  EXPECT_EQ(recognizer_.transcribeWithTimings(audio).tokenTimings.size(), 3u);
}

TEST_F(UnifiedAsrManagerTest, RefusesWithoutModels) {
  recognizer_.cleanup();
  EXPECT_THROW(recognizer_.transcribe(std::vector<float>(1000)), ASRError);
  UnifiedAsrManager unloaded;
  EXPECT_THROW(unloaded.finish(), ASRError);
  EXPECT_EQ(unloaded.displayName(), "Parakeet Unified 0.6B (offline 15s batch)");
}

}  // namespace unified_asr_manager_test
}  // namespace corvane
