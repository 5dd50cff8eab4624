#include <gtest/gtest.h>

#include <stdexcept>

#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/testing/pipeline_fixture.h"

namespace sayl {
namespace {

class NoteTest : public testing::PipelineFixture {
 protected:
  platform::async::DetachedTask<void> startNote() {
    return run<void>([this] { return coordinator->startNoteRecording(); });
  }
  platform::async::DetachedTask<std::optional<NoteResult>> stopNote() {
    return run<std::optional<NoteResult>>([this] { return coordinator->stopNoteRecording(); });
  }
  // A note of `seconds`, stopped; the transcription runs as far as it can.
  platform::async::DetachedTask<std::optional<NoteResult>> recordNote(double seconds) {
    recorder->recordingBytes = static_cast<std::size_t>(seconds * 64000);
    startNote();
    after(seconds);
    return stopNote();
  }
};

struct BusyCase {
  const char* name;
  std::function<void(testing::PipelineFixture&, DictationCoordinator&, RecordingController&)> make;
  std::optional<BusyReason> reason;
};

class BusyReasonTest : public testing::PipelineFixture,
                       public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyReasonTest, NamesTheFirstThingThatKeepsTheCoordinatorBusy) {
  GetParam().make(*this, *coordinator, *controller);
  EXPECT_EQ(coordinator->busyReason(), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    States, BusyReasonTest,
    ::testing::Values(BusyCase{"Idle", [](auto&, auto&, auto&) {}, std::nullopt},
                      BusyCase{"HotkeySessionBeforeTheRecorderRuns",
                               [](auto&, auto& c, auto&) {
                                 c.setHotkeySessionActive(true);
                                 c.setHotkeyStartInFlight(true);
                               },
                               BusyReason::recording},
                      BusyCase{"HotkeyStartInFlight",
                               [](auto&, auto& c, auto& rc) {
                                 c.setHotkeyStartInFlight(true);
                                 rc.beginModelLoad();
                               },
                               BusyReason::starting},
                      BusyCase{"ModelLoad",
                               [](auto&, auto& c, auto& rc) {
                                 rc.beginModelLoad();
                                 c.ledger().claim(WorkLedger::Work::note);
                               },
                               BusyReason::loadingModel},
                      BusyCase{"Comparison",
                               [](auto&, auto& c, auto&) {
                                 c.ledger().claim(WorkLedger::Work::comparison);
                               },
                               BusyReason::transcribing}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoteTest, ANoteIsTranscribedReturnedAndItsRecordingRemoved) {
  service->result = TranscriptionResult{"note text", {}, "de"};

  const auto note = testing::valueOf(recordNote(4));

  ASSERT_TRUE(note.has_value() && note->has_value());
  EXPECT_EQ((*note)->text, "note text");
  EXPECT_NEAR((*note)->duration, 4, 1e-6);
  EXPECT_EQ((*note)->model.internalName, "parakeet-tdt-0.6b-v2");
  EXPECT_EQ((*note)->language, "de");
  EXPECT_FALSE(exists(recorder->files.back()));
  EXPECT_TRUE(coordinator->work().claims().empty());
  EXPECT_TRUE(historyTexts().empty());  // the main window saves it
  EXPECT_TRUE(paste.pastes.empty());
}

TEST_F(NoteTest, AnEmptyTranscriptIsStillANote) {
  service->result = TranscriptionResult{"", {}, std::nullopt};

  const auto note = testing::valueOf(recordNote(2));

  ASSERT_TRUE(note.has_value() && note->has_value());
  EXPECT_EQ((*note)->text, "");
  EXPECT_EQ((*note)->language, std::nullopt);
}

TEST_F(NoteTest, StartingWhileBusyIsRefusedBeforeTheRecorderIsTouched) {
  coordinator->ledger().claim(WorkLedger::Work::comparison);

  const auto error = testing::dictationErrorOf(startNote());

  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->busyReason(), BusyReason::transcribing);
  EXPECT_STREQ(error->what(), "Sayl is still transcribing the last recording.");
  EXPECT_EQ(recorder->starts, 0);
}

TEST_F(NoteTest, StoppingWithNothingRecordingAnswersNone) {
  const auto note = testing::valueOf(stopNote());
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(*note, std::nullopt);
}

TEST_F(NoteTest, StoppingDuringAHotkeyDictationFinishesTheDictationInstead) {
  send({DictationEvent::start});
  after(1);
  ASSERT_TRUE(coordinator->hotkeySessionActive());

  const auto note = testing::valueOf(stopNote());

  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(*note, std::nullopt);
  EXPECT_EQ(paste.pastes.size(), 1u);
  EXPECT_FALSE(coordinator->hotkeySessionActive());
}

TEST_F(NoteTest, AStopTheRecorderNeverAnswersEndsAtTheAudioLimit) {
  recorder->stopGate.emplace();

  const auto task = recordNote(2);
  after(10);

  const auto error = testing::dictationErrorOf(task);
  ASSERT_TRUE(error.has_value()) << "the window's stop must not wait for ever";
  EXPECT_EQ(error->kind(), DictationErrorKind::audioUnresponsive);
  EXPECT_TRUE(logged("stopRecording did not return within 10s"));
  EXPECT_TRUE(coordinator->work().claims().empty());
  recorder->stopGate->open();
  platform::async::testing::settle();
  EXPECT_TRUE(service->transcribed.empty());
}

TEST_F(NoteTest, AFailedNoteKeepsItsRecordingForLater) {
  service->transcriptionFailure = std::make_exception_ptr(std::runtime_error("no decoder"));

  const auto task = recordNote(2);

  EXPECT_EQ(testing::errorOf(task) != nullptr, true);
  EXPECT_EQ(UnfinishedRecordings::list(unfinishedFolder()).size(), 1u);
  EXPECT_TRUE(coordinator->work().claims().empty());
}

TEST_F(NoteTest, ALoadedModelNeedsNoLoadTimeAndAMissingOneDoes) {
  const auto needs = [this] {
    return *testing::valueOf(run<bool>([this] { return coordinator->needsModelLoad(); }));
  };
  EXPECT_TRUE(needs());
  service->loaded = TranscriptionModel{"parakeet-tdt-0.6b-v2", TranscriptionProvider::corvane};
  EXPECT_FALSE(needs());
  models.selection.selected.reset();
  EXPECT_TRUE(needs());
}

struct NoteLimitCase {
  const char* name;
  double seconds;
  bool modelLoaded;
  double limit;
};

class NoteLimitTest : public NoteTest, public ::testing::WithParamInterface<NoteLimitCase> {};

TEST_P(NoteLimitTest, ALateNoteIsSavedToHistoryWhenItFinishes) {
  if (GetParam().modelLoaded) {
    service->loaded = TranscriptionModel{"parakeet-tdt-0.6b-v2", TranscriptionProvider::corvane};
  }
  service->transcriptionGate.emplace();
  service->result = TranscriptionResult{"late note", {}, "en"};

  const auto task = recordNote(GetParam().seconds);
  after(GetParam().limit - 0.5);
  EXPECT_FALSE(task.isFinished());
  after(0.5);

  const auto error = testing::dictationErrorOf(task);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind(), DictationErrorKind::stillTranscribing);
  const std::string line = "Note transcription exceeded " +
                           std::to_string(static_cast<long long>(GetParam().limit)) +
                           "s; it will be saved to History when it finishes";
  EXPECT_TRUE(logged(line));
  EXPECT_TRUE(coordinator->work().claims().empty());

  service->transcriptionGate->trySet();
  platform::async::testing::settle();
  const auto entries = historyEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text, "late note");
  EXPECT_EQ(entries[0].sourceMode, "note");
  EXPECT_EQ(coordinator->lastTranscript(), cleanup.cleanTranscript("late note", "en"));
  EXPECT_TRUE(logged("Late note transcription saved to History (9 chars)"));
}

INSTANTIATE_TEST_SUITE_P(Notes, NoteLimitTest,
                         ::testing::Values(NoteLimitCase{"TenSecondsLoaded", 10, true, 90},
                                           NoteLimitCase{"SixtySecondsLoaded", 60, true, 240},
                                           NoteLimitCase{"FiveSecondsToLoad", 5, false, 690}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoteTest, ANoteFinishingAsItsLimitPassesIsReturnedNotLost) {
  service->loaded = TranscriptionModel{"parakeet-tdt-0.6b-v2", TranscriptionProvider::corvane};
  service->transcriptionGate.emplace();
  const auto task = recordNote(10);

  // The limit passes and the transcription ends in the same moment, before the wait resumes.
  clock.advance(platform::clock::seconds(90));
  service->transcriptionGate->trySet();
  platform::async::testing::settle();

  const auto note = testing::valueOf(task);
  ASSERT_TRUE(note.has_value() && note->has_value());
  EXPECT_EQ((*note)->text, "hello world");
  EXPECT_FALSE(loggedContaining("Note transcription exceeded"));
  EXPECT_TRUE(historyTexts().empty());
}

}  // namespace
}  // namespace sayl
