#include "engine/diarization/sortformer/sortformer_diarizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "engine/diarization/sortformer/sortformer_error.h"
#include "engine/diarization/sortformer/testing/scripted_sortformer_model.h"
#include "platform/log/capture_sink.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_model_error.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace sortformer_diarizer_test {

constexpr double kRate = 16000.0;
constexpr std::int64_t kSpeakers = 4;
// A tone per speaker slot of the scripted model: each lies in another quarter of the mel bands.
constexpr double kSlotTones[] = {300.0, 1000.0, 2000.0, 5000.0};

struct Turn {
  double seconds;
  int slot;  // -1: silence
};

std::vector<float> toneTurns(const std::vector<Turn>& turns) {
  std::vector<float> samples;
  for (const Turn& turn : turns) {
    const auto count = static_cast<std::size_t>(turn.seconds * kRate);
    for (std::size_t i = 0; i < count; ++i) {
      samples.push_back(turn.slot < 0 ? 0.0f
                                      : 0.4f * static_cast<float>(std::sin(
                                                   2.0 * std::numbers::pi * kSlotTones[turn.slot] *
                                                   static_cast<double>(samples.size()) / kRate)));
    }
  }
  return samples;
}

// A diarizer on the scripted network.
class ScriptedDiarizer {
 public:
  explicit ScriptedDiarizer(const SortformerConfig& config = SortformerConfig::defaultConfig(),
                            std::map<std::string, std::string> metadata = {})
      : model_(folder_ / "main.mlmodelc", config, std::move(metadata)),
        diarizer_(config, DiarizerTimelineConfig::sortformerDefault()) {
    diarizer_.initialize(
        SortformerModels(config, platform::ml::MLModel::load(folder_ / "main.mlmodelc"), 0.0));
  }

  SortformerDiarizer& operator*() { return diarizer_; }
  SortformerDiarizer* operator->() { return &diarizer_; }
  testing::ScriptedSortformerModel& model() { return model_; }

 private:
  platform::testing::TemporaryFolder folder_;
  testing::ScriptedSortformerModel model_;
  SortformerDiarizer diarizer_;
};

std::vector<float> finalizedOf(SortformerDiarizer& diarizer) {
  return diarizer.timeline().finalizedPredictions();
}

TEST(SortformerDiarizerTest, FirstUpdateWaitsForACoreAndItsRightContext) {
  ScriptedDiarizer diarizer;
  const std::vector<float> audio = toneTurns({{1.1, 0}});
  diarizer->addAudio(std::span(audio).first(16679), std::nullopt);
  EXPECT_FALSE(diarizer->process().has_value());
  EXPECT_EQ(diarizer->numFramesProcessed(), 0);
  const auto update = diarizer->processSamples(std::span(audio).subspan(16679, 1), 16000);
  ASSERT_TRUE(update.has_value());
  EXPECT_EQ(update->chunkResult.finalizedFrameCount, 6);
  EXPECT_EQ(update->chunkResult.startFrame, 0);
  EXPECT_EQ(update->chunkResult.tentativeFrameCount, 7);
  EXPECT_EQ(diarizer->numFramesProcessed(), 6);
  EXPECT_FLOAT_EQ(update->chunkResult.finalizedPredictions[0], 0.9f);
  EXPECT_NEAR(diarizer->modelFrameHz().value(), 12.5, 1e-5);
  EXPECT_EQ(diarizer->targetSampleRate(), 16000);
}

// Streamed in random pieces and finalized, a recording gives the frames of processComplete,
// its last frames (short of a core plus right context) included.
TEST(SortformerDiarizerTest, RandomPiecesThenFinalizeEqualTheWholeRecording) {
  const std::vector<float> audio =
      toneTurns({{1.3, 0}, {0.4, -1}, {2.1, 2}, {0.9, 1}, {1.7, 3}, {0.77, 0}});
  // floor((n + 112) / 160) + 1 mel frames, 8 to a model frame, rounded up.
  const std::int64_t melFrames = (static_cast<std::int64_t>(audio.size()) + 112) / 160 + 1;
  const std::int64_t modelFrames = (melFrames + 7) / 8;
  for (const SortformerConfig* config :
       {&SortformerConfig::defaultConfig(), &SortformerConfig::efficientV2_1()}) {
    ScriptedDiarizer whole(*config);
    whole->processComplete(audio, std::nullopt, std::nullopt, true, {});
    EXPECT_EQ(whole->numFramesProcessed(), modelFrames);
    EXPECT_EQ(whole->timeline().numFinalizedFrames(), modelFrames);

    ScriptedDiarizer streamed(*config);
    std::mt19937 generator(17);
    std::uniform_int_distribution<std::size_t> piece(1, 9000);
    for (std::size_t at = 0; at < audio.size();) {
      const std::size_t count = std::min(piece(generator), audio.size() - at);
      streamed->processSamples(std::span(audio).subspan(at, count), std::nullopt);
      at += count;
    }
    streamed->finalizeSession();
    EXPECT_EQ(streamed->numFramesProcessed(), modelFrames);
    EXPECT_EQ(finalizedOf(*streamed), finalizedOf(*whole));
    // The last turn is heard in the last frame.
    const std::vector<float> frames = finalizedOf(*streamed);
    EXPECT_FLOAT_EQ(frames[frames.size() - kSpeakers], 0.9f);
  }
}

TEST(SortformerDiarizerTest, AudioAtAnotherRateIsResampledFirst) {
  ScriptedDiarizer diarizer;
  // Half a second at 48 kHz: about 8,000 samples at 16 kHz, 51 mel frames, 7 model frames.
  diarizer->addAudio(std::vector<float>(24000, 0.1f), 48000);
  diarizer->finalizeSession();
  EXPECT_EQ(diarizer->numFramesProcessed(), 7);
}

TEST(SortformerDiarizerTest, ShortRecordingsStillReachTheModel) {
  ScriptedDiarizer diarizer;
  // 51 mel frames, far short of the first chunk's 104.
  diarizer->processComplete(toneTurns({{0.5, 1}}), std::nullopt, std::nullopt, true, {});
  EXPECT_EQ(diarizer->numFramesProcessed(), 7);
  const auto speakers = diarizer->timeline().speakers();
  ASSERT_EQ(speakers.count(1), 1u);
  EXPECT_TRUE(speakers.at(1)->hasSegments());

  ScriptedDiarizer streamed;
  streamed->addAudio(toneTurns({{0.5, 1}}), std::nullopt);
  EXPECT_FALSE(streamed->process().has_value());
  const auto update = streamed->finalizeSession();
  ASSERT_TRUE(update.has_value());
  EXPECT_EQ(streamed->numFramesProcessed(), 7);
  EXPECT_EQ(streamed->timeline().numFinalizedFrames(), 7);
}

// A prediction that fails in the middle of a pass: the chunks before it reach the timeline, the
// failed one runs again next time, and no frame is numbered twice or skipped.
TEST(SortformerDiarizerTest, AFailedChunkKeepsTheFramesBeforeAndAfterItInPlace) {
  const std::vector<float> audio = toneTurns({{0.8, 0}, {0.8, 3}, {0.6, 2}});
  ScriptedDiarizer clean;
  clean->addAudio(audio, std::nullopt);
  clean->process();

  ScriptedDiarizer failing;
  failing->addAudio(audio, std::nullopt);
  failing.model().failPredictionsFrom(1);
  EXPECT_THROW(failing->process(), platform::ml::MLModelError);
  EXPECT_EQ(failing->numFramesProcessed(), 6);
  EXPECT_EQ(failing->timeline().numFinalizedFrames(), 6);
  failing.model().failPredictionsFrom(-1);
  const auto update = failing->process();
  ASSERT_TRUE(update.has_value());
  EXPECT_EQ(update->chunkResult.startFrame, 6);
  EXPECT_EQ(failing->numFramesProcessed(), clean->numFramesProcessed());
  EXPECT_EQ(finalizedOf(*failing), finalizedOf(*clean));
  EXPECT_EQ(failing->state(), clean->state());
}

TEST(SortformerDiarizerTest, EnrolledNamesStickAndAConflictRestoresEverything) {
  ScriptedDiarizer diarizer;
  const auto host = diarizer->enrollSpeaker(toneTurns({{1.5, 2}}), std::nullopt, "host", false);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->index(), 2);
  EXPECT_EQ(diarizer->numFramesProcessed(), 0);
  EXPECT_FALSE(diarizer->timeline().hasSegments());
  const SortformerStreamingState enrolled = diarizer->state();
  EXPECT_GT(enrolled.fifoLength, 0);

  {
    platform::log::ScopedCaptureSink sink;
    EXPECT_EQ(diarizer->enrollSpeaker(toneTurns({{1.2, 2}}), std::nullopt, "guest", false),
              nullptr);
    bool warned = false;
    for (const auto& record : sink.records()) {
      warned |= record.message ==
                "Failed to enroll speaker named 'guest': diarizer matched existing speaker 'host' "
                "at index 2 and overwritingAssignedSpeakerName=false";
    }
    EXPECT_TRUE(warned);
  }
  EXPECT_EQ(diarizer->state(), enrolled);
  EXPECT_EQ(diarizer->timeline().speakers().at(2)->name(), "host");

  // Silence is no speech: nothing of it stays either.
  EXPECT_EQ(diarizer->enrollSpeaker(toneTurns({{1.5, -1}}), std::nullopt, "quiet", false), nullptr);
  EXPECT_EQ(diarizer->state(), enrolled);

  // The enrolled name carries on in the stream that follows.
  diarizer->processComplete(toneTurns({{2.0, 2}, {1.0, 0}}), std::nullopt, std::nullopt, true, {});
  const auto speakers = diarizer->timeline().speakers();
  EXPECT_EQ(speakers.at(2)->name(), "host");
  EXPECT_TRUE(speakers.at(2)->hasSegments());
  EXPECT_TRUE(speakers.at(0)->hasSegments());

  const auto guest = diarizer->enrollSpeaker(toneTurns({{1.2, 2}}), std::nullopt, "guest", true);
  ASSERT_NE(guest, nullptr);
  EXPECT_EQ(diarizer->timeline().speakers().at(2)->name(), "guest");

  diarizer->reset();
  EXPECT_TRUE(diarizer->timeline().speakers().empty());
  EXPECT_EQ(diarizer->state(), SortformerStreamingState(diarizer->config()));
}

TEST(SortformerDiarizerTest, AFailedEnrollmentLeavesNoVoiceBehind) {
  ScriptedDiarizer diarizer;
  const SortformerStreamingState fresh = diarizer->state();
  // The first chunk runs, the second fails.
  diarizer.model().failPredictionsFrom(1);
  EXPECT_THROW(diarizer->enrollSpeaker(toneTurns({{1.5, 1}}), std::nullopt, "host", false),
               platform::ml::MLModelError);
  EXPECT_EQ(diarizer->state(), fresh);
  EXPECT_TRUE(diarizer->timeline().speakers().empty());
  EXPECT_EQ(diarizer->numFramesProcessed(), 0);
}

TEST(SortformerDiarizerTest, EmptyEnrollmentAsksForSpeech) {
  ScriptedDiarizer diarizer;
  platform::log::ScopedCaptureSink sink;
  EXPECT_EQ(diarizer->enrollSpeaker({}, std::nullopt, std::nullopt, false), nullptr);
  ASSERT_EQ(sink.records().size(), 1u);
  EXPECT_EQ(sink.records()[0].message,
            "Failed to enroll speaker (no name) because no speech detected");
}

TEST(SortformerDiarizerTest, FinalizingClosesTheSession) {
  ScriptedDiarizer diarizer;
  diarizer->addAudio(toneTurns({{1.2, 0}}), std::nullopt);
  diarizer->process();
  ASSERT_TRUE(diarizer->finalizeSession().has_value());
  EXPECT_EQ(diarizer->timeline().numTentativeFrames(), 0);
  EXPECT_FALSE(diarizer->finalizeSession().has_value());
  platform::log::ScopedCaptureSink sink;
  diarizer->addAudio(toneTurns({{0.5, 0}}), std::nullopt);
  diarizer->addAudio(toneTurns({{0.5, 0}}), std::nullopt);
  EXPECT_EQ(sink.records().size(), 1u);
  EXPECT_FALSE(diarizer->process().has_value());
}

TEST(SortformerDiarizerTest, NothingRunsWithoutAModel) {
  SortformerDiarizer diarizer(SortformerConfig::defaultConfig(),
                              DiarizerTimelineConfig::sortformerDefault());
  EXPECT_FALSE(diarizer.isAvailable());
  const std::vector<float> audio = toneTurns({{1.5, 0}});
  EXPECT_THROW(diarizer.process(), SortformerError);
  EXPECT_THROW(diarizer.processSamples(audio, std::nullopt), SortformerError);
  EXPECT_THROW(diarizer.finalizeSession(), SortformerError);
  EXPECT_THROW(diarizer.processComplete(audio, std::nullopt, std::nullopt, true, {}),
               SortformerError);
  EXPECT_THROW(diarizer.enrollSpeaker(audio, std::nullopt, "x", false), SortformerError);

  ScriptedDiarizer loaded;
  loaded->cleanup();
  EXPECT_FALSE(loaded->isAvailable());
}

TEST(SortformerDiarizerTest, AModelOfAnotherGeometryIsLoggedNotRefused) {
  platform::log::ScopedCaptureSink sink;
  ScriptedDiarizer diarizer(SortformerConfig::defaultConfig(), {{"chunk_len", "6"},
                                                                {"chunk_left_context", "1"},
                                                                {"chunk_right_context", "7"},
                                                                {"fifo_len", "188"},
                                                                {"spkcache_len", "188"}});
  EXPECT_TRUE(diarizer->isAvailable());
  bool logged = false;
  for (const auto& record : sink.records()) {
    logged |= record.message ==
              "Sortformer config mismatch — diarizer config does not match the loaded model. "
              "This produces incorrect and much slower diarization (issue #726). "
              "diarizer(chunkLen=6, leftCtx=1, rightCtx=7, fifoLen=40, spkcacheLen=188) vs "
              "model(chunkLen=6, leftCtx=1, rightCtx=7, fifoLen=188, spkcacheLen=188). Construct "
              "SortformerDiarizer with the SortformerConfig matching the model variant.";
  }
  EXPECT_TRUE(logged);
}

TEST(SortformerDiarizerTest, WholeRecordingsReportProgressPerChunkAndChooseWhomToKeep) {
  ScriptedDiarizer diarizer;
  const std::vector<float> audio = toneTurns({{2.0, 1}});
  std::vector<std::int64_t> processed;
  diarizer->processComplete(audio, std::nullopt, std::nullopt, false,
                            [&](std::int64_t done, std::int64_t total, std::int64_t chunks) {
                              processed.push_back(done);
                              EXPECT_EQ(total, static_cast<std::int64_t>(audio.size()));
                              EXPECT_EQ(chunks, static_cast<std::int64_t>(processed.size()));
                            });
  // 201 mel frames in cores of 48: five chunks, the last one short.
  ASSERT_EQ(processed.size(), 5u);
  EXPECT_EQ(processed.front(), 48 * 160);
  EXPECT_EQ(processed.back(), static_cast<std::int64_t>(audio.size()));

  diarizer->timeline().nameSpeaker("named", 1);
  diarizer->processComplete(audio, std::nullopt, true, true, {});
  EXPECT_EQ(diarizer->timeline().speakers().at(1)->name(), "named");
  diarizer->processComplete(audio, std::nullopt, false, true, {});
  EXPECT_EQ(diarizer->timeline().speakers().at(1)->name(), std::nullopt);
}

}  // namespace sortformer_diarizer_test
}  // namespace corvane
