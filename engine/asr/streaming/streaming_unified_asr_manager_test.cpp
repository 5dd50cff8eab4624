#include "engine/asr/streaming/streaming_unified_asr_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/asr/streaming/testing/scripted_unified_models.h"
#include "engine/asr/vocabulary/ctc_models.h"
#include "engine/asr/vocabulary/custom_vocabulary.h"
#include "engine/foundation/asr_error.h"

namespace corvane {
namespace streaming_unified_asr_manager_test {

using corvane::testing::ScriptedUnifiedModels;

constexpr int beep = ScriptedUnifiedModels::longToken;
constexpr int boop = ScriptedUnifiedModels::doubleToken;

struct Heard {
  std::vector<int> tokens;
  std::vector<double> starts;
};

Heard heardBy(StreamingUnifiedAsrManager& recognizer) {
  Heard heard;
  heard.tokens = recognizer.accumulatedTokenIds();
  for (const TokenTiming& timing : recognizer.takePendingTokenTimings()) {
    heard.starts.push_back(timing.startTime);
  }
  return heard;
}

class StreamingUnifiedAsrManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { recognizer_.loadModelsFromDirectory(models_.folder()); }

  void feed(const std::vector<float>& audio, std::size_t from, std::size_t to) {
    recognizer_.appendSamples(std::span(audio).subspan(from, to - from));
    recognizer_.processBufferedAudio();
  }

  ScriptedUnifiedModels models_;
  StreamingUnifiedAsrManager recognizer_;
};

TEST_F(StreamingUnifiedAsrManagerTest, HearsEveryBurstOnceWhateverTheBufferSizes) {
  // Alternating kinds, onsets in encoder frames; the stream is longer than two windows so the
  // windows slide and old audio is dropped.
  const std::vector<int> longOnsets{3, 40, 95, 170, 230};
  const std::vector<int> doubleOnsets{20, 60, 130, 200};
  const std::vector<float> audio =
      ScriptedUnifiedModels::burstAudio(models_.config(), 260, longOnsets, doubleOnsets);
  std::vector<std::pair<int, int>> expected;
  for (int onset : longOnsets) expected.emplace_back(onset, beep);
  for (int onset : doubleOnsets) expected.emplace_back(onset, boop);
  std::sort(expected.begin(), expected.end());

  std::mt19937 random(7);
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    recognizer_.reset();
    std::vector<std::string> partials;
    recognizer_.setPartialTranscriptCallback(
        [&partials](const std::string& text) { partials.push_back(text); });
    std::uniform_int_distribution<std::size_t> size(1, run == 0 ? 400 : 30000);
    for (std::size_t at = 0; at < audio.size();) {
      const std::size_t next = std::min(audio.size(), at + size(random));
      feed(audio, at, next);
      at = next;
    }
    const std::string text = recognizer_.finish();
    const Heard heard = heardBy(recognizer_);
    ASSERT_EQ(heard.tokens.size(), expected.size());
    ASSERT_EQ(heard.starts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(heard.tokens[i], expected[i].second) << i;
      EXPECT_DOUBLE_EQ(heard.starts[i], expected[i].first * 0.08) << i;
    }
    EXPECT_EQ(text, "beep boop beep boop beep boop beep boop beep");
    // Every partial is the whole transcript so far.
    ASSERT_FALSE(partials.empty());
    EXPECT_EQ(partials.back(), text);
    for (std::size_t i = 1; i < partials.size(); ++i) {
      EXPECT_EQ(partials[i].rfind(partials[i - 1], 0), 0u) << partials[i];
    }
    EXPECT_LE(recognizer_.samplesGlobalStart() + models_.config().windowSamples() +
                  models_.config().chunkSamples(),
              static_cast<std::int64_t>(audio.size()) + models_.config().windowSamples());
  }
}

TEST_F(StreamingUnifiedAsrManagerTest, WaitsForTheFirstChunkAndItsLookAhead) {
  const std::vector<float> audio = ScriptedUnifiedModels::burstAudio(models_.config(), 20, {2}, {});
  int calls = 0;
  recognizer_.setPartialTranscriptCallback([&calls](const std::string&) { ++calls; });
  feed(audio, 0, 17919);
  EXPECT_EQ(recognizer_.processedChunks(), 0);
  EXPECT_EQ(calls, 0);
  feed(audio, 17919, 17920);
  EXPECT_EQ(recognizer_.processedChunks(), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(recognizer_.partialTranscript(), "beep");
}

TEST_F(StreamingUnifiedAsrManagerTest, FinishDecodesShortAudioOnceAndKeepsItsText) {
  const std::vector<float> audio = ScriptedUnifiedModels::burstAudio(models_.config(), 6, {2}, {});
  recognizer_.appendSamples(audio);
  EXPECT_EQ(recognizer_.finish(), "beep");
  const int encoded = models_.encoderPredictions();
  EXPECT_EQ(recognizer_.finish(), "beep");
  EXPECT_EQ(models_.encoderPredictions(), encoded);
}

TEST_F(StreamingUnifiedAsrManagerTest, FinishRightAfterAWindowDecodesItsLookAhead) {
  // The burst lies in the look-ahead of the first window.
  const std::vector<float> audio = ScriptedUnifiedModels::burstAudio(models_.config(), 14, {9}, {});
  feed(audio, 0, audio.size());
  EXPECT_EQ(recognizer_.partialTranscript(), "");
  EXPECT_EQ(recognizer_.finish(), "beep");
  EXPECT_EQ(heardBy(recognizer_).starts, std::vector<double>{9 * 0.08});
}

TEST_F(StreamingUnifiedAsrManagerTest, AFailedWindowLeavesItsFramesToTheNextWindow) {
  struct Case {
    const char* name;
    bool failEncoder;
  };
  for (const Case c : {Case{"encoder", true}, Case{"decoder", false}}) {
    SCOPED_TRACE(c.name);
    recognizer_.reset();
    const std::vector<float> audio =
        ScriptedUnifiedModels::burstAudio(models_.config(), 40, {4, 30}, {10});
    feed(audio, 0, 17920);
    EXPECT_EQ(recognizer_.partialTranscript(), "beep");
    // The window holding the double burst (frames 7 to 13) fails; the next one decodes its
    // frames too.
    if (c.failEncoder) {
      models_.failEncoder(1);
    } else {
      models_.failJoint(1);
    }
    recognizer_.appendSamples(std::span(audio).subspan(17920, 8960 * 2));
    EXPECT_ANY_THROW(recognizer_.processBufferedAudio());
    recognizer_.processBufferedAudio();
    EXPECT_EQ(recognizer_.partialTranscript(), "beep boop");
    feed(audio, 17920 + 8960 * 2, audio.size());
    EXPECT_EQ(recognizer_.finish(), "beep boop beep");
  }
}

TEST_F(StreamingUnifiedAsrManagerTest, AFailedFinalFlushIsRunAgainByTheNextFinish) {
  const std::vector<float> audio = ScriptedUnifiedModels::burstAudio(models_.config(), 8, {3}, {});
  recognizer_.appendSamples(audio);
  models_.failJoint(1);
  EXPECT_ANY_THROW(recognizer_.finish());
  EXPECT_EQ(recognizer_.finish(), "beep");
}

TEST_F(StreamingUnifiedAsrManagerTest, ResetStartsAfreshAndKeepsTheCallback) {
  const std::vector<float> audio = ScriptedUnifiedModels::burstAudio(models_.config(), 20, {2}, {});
  std::vector<std::string> partials;
  recognizer_.setPartialTranscriptCallback(
      [&partials](const std::string& text) { partials.push_back(text); });
  feed(audio, 0, audio.size());
  recognizer_.reset();
  EXPECT_EQ(recognizer_.partialTranscript(), "");
  EXPECT_TRUE(recognizer_.accumulatedTokenIds().empty());
  feed(audio, 0, audio.size());
  EXPECT_EQ(partials, (std::vector<std::string>{"beep", "beep"}));
}

TEST_F(StreamingUnifiedAsrManagerTest, RefusesToDecodeWithoutModels) {
  StreamingUnifiedAsrManager unloaded;
  EXPECT_THROW(unloaded.processBufferedAudio(), ASRError);
  EXPECT_THROW(unloaded.finish(), ASRError);
  recognizer_.cleanup();
  EXPECT_THROW(recognizer_.processBufferedAudio(), ASRError);
  recognizer_.loadModelsFromDirectory(models_.folder());
  EXPECT_NO_THROW(recognizer_.processBufferedAudio());
}

TEST_F(StreamingUnifiedAsrManagerTest, BoostingKeepsTheTextDecodedBeforeAndReportsTheRest) {
  // A session over CTC models that cannot run: every segment is committed as decoded.
  {
    std::ofstream(models_.folder() / "tokenizer.json")
        << R"({"model": {"type": "BPE", "vocab": {"\u2581": 0, "b": 1, "e": 2, "p": 3}, )"
        << R"("merges": []}})";
  }
  CtcModels ctcModels;
  ctcModels.folder = models_.folder();
  CustomVocabularyContext vocabulary;
  vocabulary.terms.emplace_back("Beep");

  const std::vector<float> audio =
      ScriptedUnifiedModels::burstAudio(models_.config(), 300, {4, 200}, {100, 260});
  std::vector<std::string> partials;
  recognizer_.setPartialTranscriptCallback(
      [&partials](const std::string& text) { partials.push_back(text); });
  feed(audio, 0, 40000);
  EXPECT_EQ(recognizer_.partialTranscript(), "beep");
  recognizer_.configureVocabularyBoosting(vocabulary, ctcModels);
  for (std::size_t at = 40000; at < audio.size(); at += 5000) {
    feed(audio, at, std::min(audio.size(), at + 5000));
  }
  EXPECT_EQ(recognizer_.finish(), "beep boop beep boop");
  EXPECT_EQ(partials, (std::vector<std::string>{"beep", "beep boop", "beep boop beep",
                                                "beep boop beep boop"}));

  // The session stays for the next utterance.
  recognizer_.reset();
  feed(audio, 0, 40000);
  EXPECT_EQ(recognizer_.finish(), "beep");
}

TEST(StreamingUnifiedAsrManagerNameTest, NamesItsLatency) {
  UnifiedConfig config;
  config.chunkFrames = 13;
  config.rightFrames = 13;
  EXPECT_EQ(StreamingUnifiedAsrManager(std::nullopt, config).displayName(),
            "Parakeet Unified 0.6B (2080ms)");
  EXPECT_EQ(StreamingUnifiedAsrManager().displayName(), "Parakeet Unified 0.6B (1120ms)");
}

}  // namespace streaming_unified_asr_manager_test
}  // namespace corvane
