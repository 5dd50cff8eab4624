#include "app/transcription/speech_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/transcription/testing/fake_speech_detector.h"
#include "app/transcription/testing/task_outcome.h"
#include "app/transcription/transcription_error.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace {

using testing::FakeSpeechDetector;
using testing::finishTask;
using testing::startTask;

// Hands out one fake detector and counts the loads; a load can be held until released or made
// to fail.
struct DetectorSource {
  std::shared_ptr<FakeSpeechDetector> detector = std::make_shared<FakeSpeechDetector>();
  std::atomic<int> loads{0};
  bool fail = false;
  std::optional<std::shared_future<void>> hold;

  SpeechDetectorFactory factory() {
    return [this]() -> std::shared_ptr<SpeechDetector> {
      ++loads;
      if (hold) hold->wait();
      if (fail) throw std::runtime_error("Silero model missing");
      return detector;
    };
  }
};

struct DetectionCase {
  std::string name;
  std::vector<float> probabilities;
  std::optional<SecondsRange> strictWindow;
  SpeechDetection expected;

  friend void PrintTo(const DetectionCase& test, std::ostream* out) { *out << test.name; }
};

class SpeechGateDetectionTest : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(SpeechGateDetectionTest, CountsSpeechChunksAgainstTheirThreshold) {
  DetectorSource source;
  source.detector->fileProbabilities = GetParam().probabilities;
  SpeechGate gate(source.factory());

  auto outcome = finishTask(gate.detectSpeech("/recordings/take.wav", GetParam().strictWindow));

  ASSERT_TRUE(outcome.isSet());
  const auto detection = outcome.get();
  ASSERT_TRUE(detection.has_value());
  EXPECT_EQ(*detection, GetParam().expected);
  EXPECT_EQ(source.detector->files(), std::vector<std::filesystem::path>{"/recordings/take.wav"});
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, SpeechGateDetectionTest,
    ::testing::Values(
        // No samples still gives a result, which the pipeline rejects.
        DetectionCase{"NoChunks", {}, std::nullopt, {0.0f, 0, 0}},
        DetectionCase{"NoWindowUsesTheLowThresholdEverywhere",
                      {0.2f, 0.14f, 0.9f, 0.3f},
                      std::nullopt,
                      {0.9f, 3, 4}},
        DetectionCase{"ExactlyTheLowThresholdCounts", {0.15f}, std::nullopt, {0.15f, 1, 1}},
        // Chunks 1 to 3 (0.256 s to 1.024 s) overlap 0.5-1.0 s; chunks 0 and 4 do not.
        DetectionCase{"WindowRaisesTheThresholdOfOverlappingChunks",
                      {0.4f, 0.4f, 0.4f, 0.4f, 0.4f},
                      SecondsRange{0.5, 1.0},
                      {0.4f, 2, 5}},
        DetectionCase{"ExactlyTheStrictThresholdCountsInsideTheWindow",
                      {0.1f, 0.5f, 0.5f, 0.49f, 0.1f},
                      SecondsRange{0.5, 1.0},
                      {0.5f, 2, 5}},
        // The window ends where chunk 1 starts, so chunk 1 keeps the low threshold.
        DetectionCase{"WindowEndingAtAChunkStartLeavesItOut",
                      {0.3f, 0.3f},
                      SecondsRange{0.0, 0.256},
                      {0.3f, 1, 2}},
        // The window starts where chunk 1 ends.
        DetectionCase{"WindowStartingAtAChunkEndLeavesItOut",
                      {0.3f, 0.3f, 0.3f},
                      SecondsRange{0.512, 0.7},
                      {0.3f, 2, 3}}),
    [](const auto& info) { return info.param.name; });

TEST(SpeechGateTest, CallersWaitingForTheFirstLoadShareIt) {
  DetectorSource source;
  source.detector->fileProbabilities = std::vector<float>{0.9f};
  std::promise<void> release;
  source.hold = release.get_future().share();
  SpeechGate gate(source.factory());

  auto first = startTask(gate.detectSpeech("/a.wav", std::nullopt));
  auto second = startTask(gate.detectSpeech("/b.wav", std::nullopt));
  ASSERT_TRUE(platform::testing::waitUntil([&] { return source.loads == 1; }));
  EXPECT_TRUE(gate.isLoading());
  EXPECT_EQ(gate.vadManager(), nullptr);

  release.set_value();
  ASSERT_TRUE(platform::testing::waitUntil([&] { return first->isSet() && second->isSet(); }));

  EXPECT_TRUE(first->get().has_value());
  EXPECT_TRUE(second->get().has_value());
  EXPECT_EQ(source.loads, 1);
  EXPECT_EQ(source.detector->warmUps(), 1);
  EXPECT_FALSE(gate.isLoading());
  EXPECT_EQ(gate.vadManager(), source.detector);

  // Later detections reuse the loaded detector.
  ASSERT_TRUE(finishTask(gate.detectSpeech("/c.wav", std::nullopt)).get().has_value());
  EXPECT_EQ(source.loads, 1);
}

TEST(SpeechGateTest, AFailedLoadIsRememberedAndNeverRetried) {
  DetectorSource source;
  source.fail = true;
  SpeechGate gate(source.factory());

  auto first = finishTask(gate.loadSpeechDetector());
  ASSERT_TRUE(first.isSet());
  EXPECT_THROW(
      {
        try {
          first.get();
        } catch (const std::runtime_error& error) {
          // The callers of the failed load get its own error.
          EXPECT_STREQ(error.what(), "Silero model missing");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_TRUE(gate.vadUnavailable());
  EXPECT_FALSE(gate.isLoading());

  auto later = finishTask(gate.loadSpeechDetector());
  try {
    later.get();
    ADD_FAILURE() << "a later load succeeded";
  } catch (const TranscriptionError& error) {
    EXPECT_EQ(error.kind(), TranscriptionErrorKind::modelLoadFailed);
    EXPECT_STREQ(error.what(), "Failed to load model: Speech detector unavailable");
  }

  EXPECT_FALSE(finishTask(gate.detectSpeech("/a.wav", std::nullopt)).get().has_value());
  EXPECT_EQ(source.loads, 1);
  EXPECT_EQ(gate.vadManager(), nullptr);
}

TEST(SpeechGateTest, AFailedFirstDetectionLoadGivesNoResult) {
  DetectorSource source;
  source.fail = true;
  SpeechGate gate(source.factory());

  EXPECT_FALSE(finishTask(gate.detectSpeech("/a.wav", std::nullopt)).get().has_value());
  EXPECT_TRUE(gate.vadUnavailable());
}

TEST(SpeechGateTest, AFailedWarmUpStillLoadsTheDetector) {
  DetectorSource source;
  source.detector->failWarmUp = true;
  SpeechGate gate(source.factory());

  auto loaded = finishTask(gate.loadSpeechDetector());

  EXPECT_EQ(loaded.get(), source.detector);
  EXPECT_EQ(gate.vadManager(), source.detector);
  EXPECT_FALSE(gate.vadUnavailable());
}

TEST(SpeechGateTest, AnUnreadableRecordingGivesNoResultAndKeepsTheDetector) {
  DetectorSource source;  // no file probabilities: the recording cannot be read
  SpeechGate gate(source.factory());

  EXPECT_FALSE(finishTask(gate.detectSpeech("/gone.wav", std::nullopt)).get().has_value());
  EXPECT_EQ(gate.vadManager(), source.detector);
  EXPECT_FALSE(gate.vadUnavailable());
}

}  // namespace
}  // namespace sayl
