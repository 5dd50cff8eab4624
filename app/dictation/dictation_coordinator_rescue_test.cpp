#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/testing/pipeline_fixture.h"
#include "platform/async/thread_event_queue.h"

namespace sayl {
namespace {

class RescueTest : public testing::PipelineFixture {
 protected:
  void SetUp() override {
    PipelineFixture::SetUp();
    service->loaded = TranscriptionModel{"parakeet-tdt-0.6b-v2", TranscriptionProvider::corvane};
  }

  // A recording of `seconds` in the Unfinished folder, as an abandoned dictation leaves it.
  std::filesystem::path keptRecording(double seconds = 2) {
    return *UnfinishedRecordings::keep(record(seconds).file, unfinishedFolder());
  }

  platform::async::DetachedTask<std::string> transcribeToHistory(std::filesystem::path file) {
    auto* self = coordinator.get();
    return run<std::string>([self, file] { return self->transcribeUnfinishedRecording(file); });
  }

  // Runs `call` once the main thread's queue has run `turns` of its calls: each turn goes to the
  // back of the queue, behind whatever the work in flight queued meanwhile.
  static void afterTurns(int turns, std::function<void()> call) {
    if (turns == 0) return call();
    platform::async::ThreadEventQueue::current()->post(
        [turns, call = std::move(call)] { afterTurns(turns - 1, call); });
  }

  long transcriptionsOf(const std::filesystem::path& recording) const {
    return std::count(service->transcribed.begin(), service->transcribed.end(), recording);
  }
};

TEST_F(RescueTest, EachRescueWaitsForTheOneBeforeItAndGetsItsOwnDeadline) {
  service->transcriptionGate.emplace();
  service->results = {
      {"first try a", {}, "en"}, {"first try b", {}, "en"}, {"rescued b", {}, "en"}};
  const auto a = dictate();
  after(90);
  const auto b = dictate();
  after(90);
  coordinator->setHotkeySessionActive(true);  // the user is dictating again
  service->transcriptionGate->trySet();
  platform::async::testing::settle();
  ASSERT_EQ(UnfinishedRecordings::list(unfinishedFolder()).size(), 2u);

  // The first rescue gives up 1800 s after it began waiting; only then does the second begin.
  after(1800);
  EXPECT_TRUE(historyTexts().empty());
  after(1000);
  coordinator->setHotkeySessionActive(false);
  after(2);

  EXPECT_EQ(historyTexts(), std::vector<std::string>{"rescued b"});
  EXPECT_TRUE(exists(unfinishedFolder() / a.file.filename()));
  EXPECT_FALSE(exists(unfinishedFolder() / b.file.filename()));
  EXPECT_FALSE(loggedContaining("could not be transcribed"));
}

TEST_F(RescueTest, ANewRecordingCancelsTheAttemptAndTheRescueRetriesWhenIdle) {
  service->transcriptionGate.emplace();
  const auto kept = keptRecording();
  coordinator->keepForRescue(record().file, "processing timed out", 2);
  ASSERT_TRUE(coordinator->rescueAttempt().has_value());
  const auto attempts = service->transcribed.size();

  run<void>([this] { return coordinator->startNoteRecording(); });
  EXPECT_TRUE(controller->isRecording());
  EXPECT_FALSE(coordinator->rescueAttempt().has_value());
  // Its engine stops too, so the note's transcription does not wait behind it.
  EXPECT_TRUE(service->transcriptionStops.at(attempts - 1).stop_requested());
  run<void>([this] { return controller->cancelRecordingWithTimeout(); });
  after(2);

  EXPECT_EQ(service->transcribed.size(), attempts + 1);
  service->transcriptionGate->trySet();
  platform::async::testing::settle();
  EXPECT_EQ(historyTexts(), std::vector<std::string>{"hello world"});
  EXPECT_TRUE(logged("Abandoned dictation transcribed into History (11 chars)"));
  EXPECT_TRUE(exists(kept));  // only the rescued recording is consumed
}

TEST_F(RescueTest, ARecordingDeletedBeforeItsTurnEndsTheRescueSilently) {
  service->transcriptionGate.emplace();
  coordinator->keepForRescue(record().file, "processing timed out", 2);
  const auto second = record();
  coordinator->keepForRescue(second.file, "processing timed out", 2);
  UnfinishedRecordings::deleteRecording(unfinishedFolder() / second.file.filename());

  service->transcriptionGate->trySet();
  platform::async::testing::settle();
  after(10);

  EXPECT_EQ(historyTexts().size(), 1u);
  EXPECT_FALSE(loggedContaining("could not be transcribed"));
}

TEST_F(RescueTest, HummingIsNotSavedButTheRecordingIsGone) {
  settings.setSaveDictationsToHistory(false);
  service->result = TranscriptionResult{"mhm", {}, "en"};
  const auto recording = record();

  coordinator->keepForRescue(recording.file, "processing timed out", 2);
  platform::async::testing::settle();

  EXPECT_TRUE(historyTexts().empty());
  EXPECT_TRUE(UnfinishedRecordings::list(unfinishedFolder()).empty());
  EXPECT_TRUE(logged("Abandoned dictation transcribed into History (0 chars)"));
}

TEST_F(RescueTest, AFailedAttemptLeavesTheRecordingInUnfinishedRecordings) {
  service->transcriptionFailure = std::make_exception_ptr(std::runtime_error("no decoder"));

  coordinator->keepForRescue(record().file, "processing timed out", 2);
  platform::async::testing::settle();

  EXPECT_TRUE(
      logged("Abandoned dictation could not be transcribed; it stays in Unfinished "
             "Recordings: no decoder"));
  EXPECT_EQ(UnfinishedRecordings::list(unfinishedFolder()).size(), 1u);
}

TEST_F(RescueTest, TranscribeToHistorySavesWhateverTheSettingAndRemovesTheRecordingAndNote) {
  settings.setSaveDictationsToHistory(false);
  const auto kept = keptRecording(3);
  auto note = kept;
  note.replace_extension(".txt");
  std::ofstream(note) << "note";

  const auto task = transcribeToHistory(kept);

  EXPECT_EQ(testing::valueOf(task), cleanup.cleanTranscript("hello world", "en"));
  const auto entries = historyEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NEAR(entries[0].duration, 3, 1e-3);
  EXPECT_FALSE(exists(kept));
  EXPECT_FALSE(exists(note));
  EXPECT_TRUE(coordinator->work().claims().empty());
}

// Whichever turn of the event loop the click comes in, between the end of the automatic
// attempt's transcription and its save: while that attempt runs, the hand-started transcription
// takes the recording, and the attempt saves nothing.
TEST_F(RescueTest, TranscribeToHistoryDuringTheAutomaticAttemptSavesTheRecordingOnce) {
  for (int turns = 0;; ++turns) {
    ASSERT_LT(turns, 100) << "the automatic attempt never ended";
    SCOPED_TRACE(::testing::Message() << "clicked " << turns << " turns after the release");
    service->transcriptionGate.emplace();
    const auto recording = record();
    coordinator->keepForRescue(recording.file, "processing timed out", 2);
    ASSERT_TRUE(coordinator->rescueAttempt().has_value());
    const auto kept = unfinishedFolder() / recording.file.filename();
    const auto entries = historyTexts().size();

    std::optional<platform::async::DetachedTask<std::string>> byHand;
    auto* self = coordinator.get();
    service->transcriptionGate->trySet();
    afterTurns(turns, [self, kept, &byHand] {
      if (!self->rescueAttempt()) return;  // too late: the rescue has saved it
      byHand = platform::async::DetachedTask<std::string>::start(
          [self, kept] { return self->transcribeUnfinishedRecording(kept); });
    });
    platform::async::testing::settle();
    after(2);
    if (!byHand) break;

    ASSERT_EQ(historyTexts().size(), entries + 1);
    EXPECT_EQ(testing::valueOf(*byHand), cleanup.cleanTranscript("hello world", "en"));
    EXPECT_FALSE(exists(kept));
    EXPECT_TRUE(coordinator->rescueTask()->isFinished());
    EXPECT_FALSE(loggedContaining("Abandoned dictation"));
  }
}

TEST_F(RescueTest, TranscribeToHistoryOfAnotherRecordingLeavesTheAutomaticAttemptAlone) {
  service->transcriptionGate.emplace();
  const auto other = keptRecording();
  coordinator->keepForRescue(record().file, "processing timed out", 2);
  ASSERT_TRUE(coordinator->rescueAttempt().has_value());

  const auto byHand = transcribeToHistory(other);
  EXPECT_FALSE(coordinator->rescueAttempt()->isCancelled());
  service->transcriptionGate->trySet();
  platform::async::testing::settle();

  EXPECT_EQ(historyTexts().size(), 2u);
  EXPECT_TRUE(logged("Abandoned dictation transcribed into History (11 chars)"));
  EXPECT_TRUE(UnfinishedRecordings::list(unfinishedFolder()).empty());
}

TEST_F(RescueTest, WhenTranscribeToHistoryFailsTheAutomaticRescueStillSavesTheRecording) {
  service->transcriptionGate.emplace();
  const auto recording = record();
  coordinator->keepForRescue(recording.file, "processing timed out", 2);
  const auto kept = unfinishedFolder() / recording.file.filename();
  service->transcriptionFailure = std::make_exception_ptr(std::runtime_error("no decoder"));

  const auto byHand = transcribeToHistory(kept);
  service->transcriptionGate->trySet();
  platform::async::testing::settle();
  EXPECT_EQ(testing::descriptionOf(testing::errorOf(byHand)), "no decoder");
  service->transcriptionFailure.reset();
  after(2);

  EXPECT_EQ(historyTexts(), std::vector<std::string>{"hello world"});
  EXPECT_TRUE(logged("Abandoned dictation transcribed into History (11 chars)"));
  EXPECT_FALSE(exists(kept));
}

struct ByHandFirstCase {
  const char* name;
  double secondsUntilTranscribed;  // the hand-started limit of a 2 s recording is 690 s
};

class RescueAfterTranscribeToHistoryTest : public RescueTest,
                                           public ::testing::WithParamInterface<ByHandFirstCase> {};

TEST_P(RescueAfterTranscribeToHistoryTest, WaitsForItAndEndsSilentlyOnceTheRecordingIsSaved) {
  service->transcriptionGate.emplace();
  const auto recording = record();
  coordinator->setHotkeySessionActive(true);  // the rescue has to wait
  coordinator->keepForRescue(recording.file, "processing timed out", 2);
  const auto kept = unfinishedFolder() / recording.file.filename();
  coordinator->setHotkeySessionActive(false);

  const auto byHand = transcribeToHistory(kept);
  after(GetParam().secondsUntilTranscribed);
  service->transcriptionGate->trySet();
  platform::async::testing::settle();
  after(2);

  EXPECT_EQ(historyTexts(), std::vector<std::string>{"hello world"});
  EXPECT_EQ(transcriptionsOf(kept), 1);
  EXPECT_FALSE(exists(kept));
  EXPECT_TRUE(coordinator->rescueTask()->isFinished());
  EXPECT_FALSE(loggedContaining("Abandoned dictation"));
}

INSTANTIATE_TEST_SUITE_P(Limits, RescueAfterTranscribeToHistoryTest,
                         ::testing::Values(ByHandFirstCase{"WithinItsLimit", 10},
                                           ByHandFirstCase{"PastItsLimit", 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LimitCase {
  const char* name;
  double seconds;  // negative: a file that is not audio
  double limit;
};

class TranscribeToHistoryLimitTest : public RescueTest,
                                     public ::testing::WithParamInterface<LimitCase> {};

TEST_P(TranscribeToHistoryLimitTest, GivesUpWaitingAtTheLimitWhileTheWorkGoesOn) {
  std::filesystem::path file = temporaryFolder() / "not-audio.wav";
  if (GetParam().seconds >= 0) {
    file = keptRecording(GetParam().seconds);
  } else {
    std::ofstream(file) << "not audio";
  }
  service->transcriptionGate.emplace();

  const auto task = transcribeToHistory(file);
  EXPECT_EQ(coordinator->work().claims().size(), 1u);
  after(GetParam().limit - 1);
  EXPECT_FALSE(task.isFinished());
  after(1);

  const auto error = testing::dictationErrorOf(task);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind(), DictationErrorKind::stillTranscribing);
  EXPECT_TRUE(coordinator->work().claims().empty());
  service->transcriptionGate->trySet();
  platform::async::testing::settle();
  EXPECT_EQ(historyTexts().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Recordings, TranscribeToHistoryLimitTest,
                         ::testing::Values(LimitCase{"HundredSeconds", 100, 1000},
                                           LimitCase{"Unreadable", -1, 690}),
                         [](const auto& info) { return std::string(info.param.name); });

class SecondTranscribeToHistoryTest : public RescueTest,
                                      public ::testing::WithParamInterface<ByHandFirstCase> {};

// Past its limit the first one holds no claim, yet still goes on and saves its entry.
TEST_P(SecondTranscribeToHistoryTest, IsRefusedWhileTheFirstStillTranscribesTheRecording) {
  service->transcriptionGate.emplace();
  const auto kept = keptRecording();
  const auto first = transcribeToHistory(kept);
  after(GetParam().secondsUntilTranscribed);
  const auto lastID = coordinator->work().lastID();

  const auto error = testing::dictationErrorOf(transcribeToHistory(kept));

  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind(), DictationErrorKind::busy);
  EXPECT_EQ(error->busyReason(), BusyReason::transcribing);
  EXPECT_STREQ(error->what(), "Sayl is still transcribing the last recording.");
  EXPECT_EQ(coordinator->work().lastID(), lastID) << "nothing claimed";
  EXPECT_EQ(transcriptionsOf(kept), 1);
  service->transcriptionGate->trySet();
  platform::async::testing::settle();
  EXPECT_EQ(historyTexts(), std::vector<std::string>{"hello world"});
  EXPECT_FALSE(exists(kept));
}

INSTANTIATE_TEST_SUITE_P(Limits, SecondTranscribeToHistoryTest,
                         ::testing::Values(ByHandFirstCase{"WithinItsLimit", 10},
                                           ByHandFirstCase{"PastItsLimit", 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RescueTest, TranscribeToHistoryWhileRecordingIsRefusedWithoutAClaim) {
  const auto kept = keptRecording();
  start();
  const auto lastID = coordinator->work().lastID();

  const auto error = testing::dictationErrorOf(transcribeToHistory(kept));

  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->busyReason(), BusyReason::recording);
  EXPECT_EQ(coordinator->work().lastID(), lastID);
  EXPECT_TRUE(exists(kept));
  run<void>([this] { return controller->cancelRecordingWithTimeout(); });
}

}  // namespace
}  // namespace sayl
