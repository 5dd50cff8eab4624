#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/transcription/testing/service_test_fixture.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"

namespace sayl {
namespace {

class LiveSessionTest : public testing::ServiceTest {
 protected:
  // `frames` samples of `level` (the fake detector scores a step by its last sample).
  static LivePCMChunk chunk(std::uint32_t frames, float level = 0.2f) {
    auto buffer = platform::audio::PcmBuffer::make(platform::audio::makeFormat(16000, 1), frames);
    buffer->setFrameLength(frames);
    std::fill_n(buffer->channelData(0), frames, level);
    return LivePCMChunk{buffer};
  }

  LiveSessionHandle open(std::optional<SecondsRange> window = std::nullopt) {
    return value(service().openLiveSession(window, {}));
  }
  void feed(const LivePCMChunk& piece) { perform(service().feedLiveAudio(piece)); }
  platform::async::Outcome<TranscriptionResult> close(bool flush = true) {
    return run(service().closeLiveSession(flush));
  }
  // Reads what the stream holds right now, and whether it has ended.
  static std::optional<std::string> latest(const LiveSessionHandle& handle) {
    std::optional<std::string> text;
    while (auto update = handle.updates.tryNext()) text = update->text;
    return text;
  }
  void loadDetector() { perform(service().loadSpeechDetector()); }
};

struct NotLiveCase {
  const char* name;
  TranscriptionModel model;
};

class NotLiveModelTest : public LiveSessionTest,
                         public ::testing::WithParamInterface<NotLiveCase> {};

TEST_P(NotLiveModelTest, OpeningFailsAndKeepsTheSessionNumber) {
  const auto& model = GetParam().model;
  if (model.provider == TranscriptionProvider::larkspur) {
    load(model, folder / "whisper");
  } else if (!model.internalName.empty()) {
    load(model);
  }
  const auto outcome = run(service().openLiveSession(std::nullopt, {}));

  EXPECT_EQ(errorText(outcome),
            "Transcription failed: Selected model does not support live transcription");
  EXPECT_EQ(value(service().liveSessionID()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Models, NotLiveModelTest,
    ::testing::Values(
        NotLiveCase{"NoModel", {}},
        NotLiveCase{"ParakeetTdt", {"parakeet-tdt-0.6b-v3", TranscriptionProvider::corvane}},
        NotLiveCase{"Cohere", {"cohere-transcribe", TranscriptionProvider::corvane}},
        NotLiveCase{"Whisper", {"openai_whisper-base", TranscriptionProvider::larkspur}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveSessionTest, UpdatesCarryTheWholeTextAndCloseGivesTheFinalText) {
  fakes.streaming().partialText = [](double fed) -> std::optional<std::string> {
    if (fed < 0.3) return "hello";
    return "hello there";
  };
  fakes.streaming().finalText = [](double) { return std::string("hello there friend"); };
  load(unified);
  const auto handle = open();
  EXPECT_EQ(handle.token, 1);

  feed(chunk(3200));
  EXPECT_EQ(latest(handle), "hello");
  feed(chunk(3200));
  EXPECT_EQ(latest(handle), "hello there");

  const auto result = close();
  ASSERT_TRUE(result.isSet());
  EXPECT_EQ(result.get().text, "hello there friend");
  EXPECT_TRUE(result.get().segments.empty());
  EXPECT_EQ(result.get().language, "en");
  EXPECT_TRUE(handle.updates.isDrained());
  EXPECT_FALSE(value(service().liveSessionActive()));
}

TEST_F(LiveSessionTest, AnOpeningOvertakenByAnotherIsSuperseded) {
  load(unified);
  // A running batch holds both openings, so the second is asked for before the first can end
  // however the threads are scheduled.
  fakes.streaming().finishLatch = std::make_shared<testing::EngineLatch>();
  auto batch = start(service().transcribeFile(recording(4096), {}));
  ASSERT_TRUE(eventually([&] { return fakes.streaming().finishLatch->waiting() == 1; }));
  auto first = testing::startTask(service().openLiveSession(std::nullopt, {}));
  auto second = testing::startTask(service().openLiveSession(std::nullopt, {}));
  ASSERT_TRUE(eventually([&] { return value(service().liveSessionID()) == 2; }));
  fakes.streaming().finishLatch->open();
  ASSERT_TRUE(eventually([&] { return batch->isSet() && first->isSet() && second->isSet(); }));

  EXPECT_EQ(errorText(*first), "Transcription failed: Live session superseded before it started");
  ASSERT_NO_THROW(second->get());
  EXPECT_EQ(second->get().token, 2);
  EXPECT_EQ(value(service().liveSessionID()), 2);
  EXPECT_TRUE(value(service().liveSessionActive()));
}

TEST_F(LiveSessionTest, AnOpeningWaitsForTheRunningBatch) {
  load(unified);
  fakes.streaming().finishLatch = std::make_shared<testing::EngineLatch>();
  auto batch = start(service().transcribeFile(recording(4096), {}));
  ASSERT_TRUE(eventually([&] { return fakes.streaming().finishLatch->waiting() == 1; }));

  auto opening = start(service().openLiveSession(std::nullopt, {}));
  settleService();
  EXPECT_FALSE(opening->isSet());
  EXPECT_EQ(value(service().liveSessionID()), 1);

  fakes.streaming().finishLatch->open();
  ASSERT_TRUE(eventually([&] { return batch->isSet() && opening->isSet(); }));
  EXPECT_EQ(batch->get().text, "final text");
  ASSERT_NO_THROW(opening->get());
  EXPECT_EQ(opening->get().token, 1);
  EXPECT_TRUE(value(service().liveSessionActive()));
}

struct CancelledOpenCase {
  const char* name;
  bool behindABatch;                     // the caller gives up while the opening waits for a batch
  std::vector<std::string> engineCalls;  // after the batch was held, or after the load

  friend void PrintTo(const CancelledOpenCase& c, std::ostream* out) { *out << c.name; }
};

class CancelledOpenTest : public LiveSessionTest,
                          public ::testing::WithParamInterface<CancelledOpenCase> {};

TEST_P(CancelledOpenTest, ThrowsTheCancellationAndOpensNothing) {
  load(unified);
  std::stop_source caller;
  std::shared_ptr<platform::async::Outcome<TranscriptionResult>> batch;
  if (GetParam().behindABatch) {
    fakes.streaming().finishLatch = std::make_shared<testing::EngineLatch>();
    batch = start(service().transcribeFile(recording(4096), {}));
    ASSERT_TRUE(eventually([&] { return fakes.streaming().finishLatch->waiting() == 1; }));
  } else {
    caller.request_stop();
  }
  fakes.clearCalls();

  auto opening = start(service().openLiveSession(std::nullopt, caller.get_token()));
  caller.request_stop();
  if (batch) fakes.streaming().finishLatch->open();
  ASSERT_TRUE(eventually([&] { return opening->isSet() && (!batch || batch->isSet()); }));

  EXPECT_TRUE(wasCancelled(*opening));
  EXPECT_FALSE(value(service().liveSessionActive()));
  // The batch resets the recognizer as it ends; the opening neither resets nor feeds it.
  EXPECT_EQ(fakes.calls(), GetParam().engineCalls);
  EXPECT_EQ(open().token, 2) << "the next opening is served";
}

INSTANTIATE_TEST_SUITE_P(Moments, CancelledOpenTest,
                         ::testing::Values(CancelledOpenCase{"BeforeItWasAsked", false, {}},
                                           CancelledOpenCase{
                                               "WhileItWaitedForABatch", true, {"unified.reset"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveSessionTest, AFailedFeedFailsTheSessionUntilItIsClosed) {
  load(unified);
  const auto handle = open();
  fakes.streaming().failing = {"append"};
  feed(chunk(1600));
  fakes.streaming().failing.clear();
  fakes.clearCalls();
  feed(chunk(1600));
  EXPECT_TRUE(fakes.callsStartingWith("unified.appendAudio").empty());

  const auto closed = close();
  EXPECT_EQ(errorText(closed), "Transcription failed: Live session failed mid-stream");
  EXPECT_TRUE(handle.updates.isDrained());

  // The next session works normally.
  open();
  feed(chunk(1600));
  EXPECT_EQ(fakes.callsStartingWith("unified.appendAudio").size(), 1u);
}

TEST_F(LiveSessionTest, ClosingWithoutASessionFailsAndLeavesTheGapsAlone) {
  load(unified);
  const auto closed = close();
  EXPECT_EQ(errorText(closed), "Transcription failed: No live session active");
  EXPECT_TRUE(value(service().lastLiveGaps()).empty());
}

TEST_F(LiveSessionTest, HeldChunksAreFedAtCloseAndDroppedByCancel) {
  loadDetector();
  load(unified);
  open();
  // Silence the detector never counts as speech: the gate holds every chunk.
  for (int i = 0; i < 3; ++i) feed(chunk(4096, 0.01f));
  EXPECT_TRUE(value(service().liveVadEnabled()));
  EXPECT_FALSE(value(service().liveSpeechDetected()));
  fakes.clearCalls();

  const auto result = close(true);
  ASSERT_NO_THROW(result.get());
  EXPECT_EQ(fakes.callsStartingWith("unified.appendAudio").size(), 3u);

  open();
  for (int i = 0; i < 3; ++i) feed(chunk(4096, 0.01f));
  fakes.clearCalls();
  perform(service().cancelLiveSession());
  EXPECT_TRUE(fakes.callsStartingWith("unified.appendAudio").empty());
  EXPECT_FALSE(value(service().liveSessionActive()));
}

TEST_F(LiveSessionTest, SpeechHeardByTheGateIsConfirmedLive) {
  loadDetector();
  load(unified);
  open();
  feed(chunk(4096, 0.01f));
  feed(chunk(4096, 0.9f));

  EXPECT_TRUE(value(service().liveSessionActive()));
  EXPECT_TRUE(value(service().liveVadEnabled()));
  EXPECT_TRUE(value(service().liveSpeechDetected()));
  EXPECT_EQ(fakes.callsStartingWith("unified.appendAudio 4096").size(), 2u);
}

// Held chunks that a failed flush did not feed are lost: the session must report the failure so
// the dictation falls back to the recording file.
TEST_F(LiveSessionTest, AFailedFlushAfterSpeechFailsTheSession) {
  loadDetector();
  load(unified);
  open();
  feed(chunk(4096, 0.01f));
  fakes.streaming().failing = {"append"};
  feed(chunk(4096, 0.9f));
  fakes.streaming().failing.clear();

  const auto closed = close();
  EXPECT_EQ(errorText(closed), "Transcription failed: Live session failed mid-stream");
}

struct FinalTextCase {
  const char* name;
  std::string engineText;
  std::string expected;
};

class LiveFinalTextTest : public LiveSessionTest,
                          public ::testing::WithParamInterface<FinalTextCase> {};

TEST_P(LiveFinalTextTest, TheFinalTextLosesSpecialTokensOnly) {
  fakes.streaming().finalText = [](double) { return GetParam().engineText; };
  load(unified);
  open();
  feed(chunk(1600));
  const auto result = close();
  ASSERT_NO_THROW(result.get());
  EXPECT_EQ(result.get().text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LiveFinalTextTest,
    ::testing::Values(FinalTextCase{"Unknown", " hello <unk> world ", "hello world"},
                      FinalTextCase{"Control", "hello <|en|>", "hello"},
                      FinalTextCase{"Plain", " hello world ", " hello world "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveSessionTest, TheMultilingualEngineGivesItsDetectedLanguage) {
  fakes.streaming().detectedLanguage = "de-DE";
  load(multilingual);
  open();
  feed(chunk(1600));
  const auto result = close();
  ASSERT_NO_THROW(result.get());
  EXPECT_EQ(result.get().language, "de");
  EXPECT_EQ(hint.language(), "de");
}

TEST_F(LiveSessionTest, CancellingWithoutASessionIsHarmless) {
  load(unified);
  perform(service().cancelLiveSession());
  perform(service().cancelLiveSession());
  EXPECT_FALSE(value(service().liveSessionActive()));
  EXPECT_TRUE(fakes.callsStartingWith("unified.reset").size() == 1u);
}

TEST_F(LiveSessionTest, WithoutTheDetectorChunksGoStraightToTheEngine) {
  detectorAvailable = false;
  loadDetector();
  load(nemotron);
  open();
  feed(chunk(4096, 0.01f));
  EXPECT_FALSE(value(service().liveVadEnabled()));
  EXPECT_EQ(fakes.callsStartingWith("nemotron.processAudio 4096").size(), 1u);
}

TEST_F(LiveSessionTest, UnloadingTheModelCancelsTheSession) {
  load(unified);
  const auto handle = open();
  perform(service().unloadModel());
  EXPECT_FALSE(value(service().liveSessionActive()));
  EXPECT_TRUE(handle.updates.isDrained());
  EXPECT_EQ(fakes.callsStartingWith("unified.cleanup").size(), 1u);
}

}  // namespace
}  // namespace sayl
