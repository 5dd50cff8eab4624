#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/testing/pipeline_fixture.h"

namespace sayl {
namespace {

using Status = DictationIndicatorStatus;

class ProcessingTest : public testing::PipelineFixture {};

TEST_F(ProcessingTest, DeliversTheCleanedTextAndKeepsTheEngineTextInHistory) {
  service->result = TranscriptionResult{"so um this is a test", {}, "en"};
  const auto recording = record(2);
  const auto claim = process(recording, SecondsRange{0.25, 1.0});
  const auto cleaned = cleanup.cleanTranscript("so um this is a test", "en");

  ASSERT_EQ(paste.pastes.size(), 1u);
  EXPECT_EQ(paste.pastes[0].text, cleaned);
  EXPECT_EQ(paste.pastes[0].targetPid, frontmostPid);
  EXPECT_EQ(coordinator->lastTranscript(), cleaned);
  EXPECT_EQ(historyTexts(), std::vector<std::string>{"so um this is a test"});
  EXPECT_EQ(coordinator->finishedEngineText(), "so um this is a test");
  EXPECT_EQ(sounds.sounds().back(), DictationSound::paste);
  EXPECT_EQ(coordinator->indicatorStatus(), Status::hidden);
  EXPECT_FALSE(exists(recording.file));
  EXPECT_FALSE(coordinator->work().claims().contains(claim));
  EXPECT_EQ(coordinator->processingClaim(), std::nullopt);
  EXPECT_FALSE(coordinator->processingWatchdog().has_value());
  ASSERT_EQ(service->speechChecks.size(), 1u);
  EXPECT_EQ(service->speechChecks[0].second, (SecondsRange{0.25, 1.0}));
  EXPECT_TRUE(
      logged("Speech gate: accepted=true max=0.900 active=2.56s chunks=10/20 strict=0.25-1.0"));

  // A watchdog of a finished dictation never fires.
  after(1000);
  EXPECT_FALSE(loggedContaining("Processing exceeded"));
}

TEST_F(ProcessingTest, SpeechHeardLiveSkipsTheWholeFilePass) {
  service->liveActive = service->liveVad = service->liveSpeech = true;
  service->speech = SpeechDetection{0, 0, 10};  // would reject
  coordinator->setLiveSessionToken(1);

  dictate();

  EXPECT_TRUE(service->speechChecks.empty());
  EXPECT_TRUE(logged("Speech gate: confirmed live; skipping whole-file pass"));
  EXPECT_EQ(paste.pastes.size(), 1u);
}

// Only this dictation's own live session speaks for it: without one the file is scored at once.
TEST_F(ProcessingTest, WithoutALiveSessionOfItsOwnTheFileIsScored) {
  service->liveActive = service->liveVad = service->liveSpeech = true;
  service->speech = SpeechDetection{0, 0, 10};

  dictate();

  EXPECT_EQ(service->speechChecks.size(), 1u);
  EXPECT_FALSE(logged("Speech gate: confirmed live; skipping whole-file pass"));
  EXPECT_TRUE(paste.pastes.empty());
}

struct RejectionCase {
  const char* name;
  float peak;
  // What the indicator tells the user.
  DictationFailure shown;
  bool digitalSilenceLogged;
};

class SpeechGateRejectionTest : public testing::PipelineFixture,
                                public ::testing::WithParamInterface<RejectionCase> {};

TEST_P(SpeechGateRejectionTest, KeepsTheRecordingAsRejectedAndTranscribesNothing) {
  recorder->peakRMS = GetParam().peak;
  recorder->voicedSeconds = 0;
  service->speech = SpeechDetection{0.79f, 1, 40};

  const auto recording = dictate(1.5);

  EXPECT_TRUE(service->transcribed.empty());
  EXPECT_TRUE(paste.pastes.empty());
  EXPECT_TRUE(historyTexts().empty());
  EXPECT_FALSE(exists(recording.file));
  EXPECT_TRUE(exists(lastRejected()));
  EXPECT_EQ(coordinator->indicatorStatus(), Status::failed);
  EXPECT_EQ(coordinator->indicatorFailure(), GetParam().shown);
  EXPECT_EQ(sounds.sounds().back(), DictationSound::cancel);
  EXPECT_TRUE(loggedContaining("No speech detected (duration=1.50s voiced=0.00s peak="));
  EXPECT_EQ(logged("The microphone delivered only digital silence"),
            GetParam().digitalSilenceLogged);
  EXPECT_TRUE(coordinator->work().claims().empty());
}

INSTANTIATE_TEST_SUITE_P(Peaks, SpeechGateRejectionTest,
                         ::testing::Values(RejectionCase{"DigitalSilence", 0.0f,
                                                         DictationFailure::silentMicrophone, true},
                                           RejectionCase{"FaintSignal", 0.00001f,
                                                         DictationFailure::noSpeech, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessingTest, ARecordingWithoutChunksIsRejected) {
  service->speech = SpeechDetection{0, 0, 0};

  dictate();

  EXPECT_TRUE(logged("Speech gate: accepted=false max=0.000 active=0.00s chunks=0/0 strict=none"));
  EXPECT_TRUE(service->transcribed.empty());
}

TEST_F(ProcessingTest, WithoutADetectorTheLevelDecides) {
  service->speech = std::nullopt;
  recorder->voicedSeconds = 0.01;

  dictate();

  EXPECT_TRUE(logged("Speech detector unavailable; using energy fallback (accepted=true)"));
  EXPECT_EQ(paste.pastes.size(), 1u);
}

TEST_F(ProcessingTest, ASilenceHallucinationIsNeitherPastedNorSaved) {
  coordinator->setLastTranscript("earlier");
  service->result = TranscriptionResult{"Hmm.", {}, "en"};

  const auto recording = dictate();

  EXPECT_TRUE(paste.pastes.empty());
  EXPECT_TRUE(historyTexts().empty());
  EXPECT_EQ(coordinator->lastTranscript(), "earlier");
  // The user hears and sees that the speech heard gave no words.
  EXPECT_EQ(coordinator->indicatorStatus(), Status::failed);
  EXPECT_EQ(coordinator->indicatorFailure(), DictationFailure::noWords);
  EXPECT_EQ(sounds.sounds().back(), DictationSound::cancel);
  EXPECT_FALSE(exists(recording.file));
  EXPECT_TRUE(loggedContaining("looks like a silence hallucination; nothing to paste"));
}

struct HistoryCase {
  bool saveSetting;
  PasteOutcome outcome;
  bool saved;
};

class HistorySettingTest : public testing::PipelineFixture,
                           public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(HistorySettingTest, AnUndeliveredTranscriptIsAlwaysSaved) {
  settings.setSaveDictationsToHistory(GetParam().saveSetting);
  paste.outcome = GetParam().outcome;

  dictate();

  EXPECT_EQ(historyTexts().size(), GetParam().saved ? 1u : 0u);
  EXPECT_EQ(logged("Paste failed; the transcript is kept in History"),
            GetParam().outcome == PasteOutcome::notDelivered);
  EXPECT_EQ(coordinator->lastTranscript().has_value(), true);
}

INSTANTIATE_TEST_SUITE_P(Settings, HistorySettingTest,
                         ::testing::Values(HistoryCase{true, PasteOutcome::pasted, true},
                                           HistoryCase{false, PasteOutcome::pasted, false},
                                           HistoryCase{false, PasteOutcome::onClipboard, true},
                                           HistoryCase{false, PasteOutcome::notDelivered, true},
                                           HistoryCase{true, PasteOutcome::notDelivered, true}));

struct OutcomeCase {
  const char* name;
  PasteOutcome outcome;
  Status status;
  std::optional<DictationFailure> failure;
  DictationSound sound;
  const char* recorded;

  friend void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }
};

class PasteOutcomeTest : public testing::PipelineFixture,
                         public ::testing::WithParamInterface<OutcomeCase> {};

// A transcript that reached no window is the user's to paste: they are told where it is.
TEST_P(PasteOutcomeTest, TheUserIsToldWhatBecameOfTheTranscript) {
  keepRecentDictations = true;
  paste.outcome = GetParam().outcome;

  const auto recording = dictate();

  EXPECT_EQ(coordinator->indicatorStatus(), GetParam().status);
  if (GetParam().failure) {
    EXPECT_EQ(coordinator->indicatorFailure(), *GetParam().failure);
  }
  ASSERT_FALSE(sounds.sounds().empty());
  EXPECT_EQ(sounds.sounds().back(), GetParam().sound);
  EXPECT_EQ(recentDetails(recording.file)->outcome, GetParam().recorded);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PasteOutcomeTest,
    ::testing::Values(OutcomeCase{"Pasted", PasteOutcome::pasted, Status::hidden, std::nullopt,
                                  DictationSound::paste, "Pasted"},
                      OutcomeCase{"OnClipboard", PasteOutcome::onClipboard, Status::failed,
                                  DictationFailure::onClipboard, DictationSound::cancel,
                                  "Left on the clipboard"},
                      OutcomeCase{"NotDelivered", PasteOutcome::notDelivered, Status::failed,
                                  DictationFailure::nothingPasted, DictationSound::cancel,
                                  "Paste failed"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NoticeCase {
  const char* name;
  TextTarget target;
  const char* notice;

  friend void PrintTo(const NoticeCase& c, std::ostream* out) { *out << c.name; }
};

class ClipboardNoticeTest : public testing::PipelineFixture,
                            public ::testing::WithParamInterface<NoticeCase> {};

// The notice of a transcript left on the clipboard names the keys that paste it where the user is.
TEST_P(ClipboardNoticeTest, NamesTheKeysThatPasteInTheFocusedWindow) {
  paste.outcome = PasteOutcome::onClipboard;
  paste.focusedTarget = GetParam().target;
  dictate();
  ASSERT_EQ(coordinator->indicatorStatus(), Status::failed);
  EXPECT_EQ(failureText(coordinator->indicatorFailure()), GetParam().notice);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ClipboardNoticeTest,
    ::testing::Values(
        NoticeCase{"CtrlV", {}, "Copied: press Ctrl+V to paste"},
        NoticeCase{
            "Terminal", {true, PasteKeys::controlShiftV}, "Copied: press Ctrl+Shift+V to paste"},
        NoticeCase{"XTerm", {true, PasteKeys::shiftInsert}, "Copied: press Shift+Insert to paste"},
        // A Wayland window, or a terminal of a name nobody knows: the keys of both.
        NoticeCase{"MaybeATerminal",
                   {true, PasteKeys::shiftInsert, false},
                   "Copied: press Ctrl+V, or Ctrl+Shift+V in a terminal, to paste"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessingTest, AFailedTranscriptionKeepsTheRecordingUnfinishedAndShowsTheFailure) {
  service->transcriptionFailure = std::make_exception_ptr(std::runtime_error("decoder broke"));

  const auto recording = dictate();

  EXPECT_TRUE(logged("Dictation failed: decoder broke"));
  EXPECT_EQ(coordinator->indicatorStatus(), Status::failed);
  EXPECT_EQ(sounds.sounds().back(), DictationSound::cancel);
  EXPECT_TRUE(exists(unfinishedFolder() / recording.file.filename()));
  EXPECT_TRUE(paste.pastes.empty());
  EXPECT_TRUE(coordinator->work().claims().empty());
  after(1.4);
  EXPECT_EQ(coordinator->indicatorStatus(), Status::hidden);
}

TEST_F(ProcessingTest, ACancelDuringTranscriptionPastesNothingEvenWhenTheTextArrives) {
  service->transcriptionGate.emplace();
  const auto recording = dictate();
  ASSERT_EQ(service->transcribed.size(), 1u);

  coordinator->cancelRecordingSession(true);
  platform::async::testing::settle();
  EXPECT_TRUE(coordinator->work().claims().empty());
  service->transcriptionGate->trySet();
  platform::async::testing::settle();

  EXPECT_TRUE(logged("Processing cancelled"));
  EXPECT_TRUE(paste.pastes.empty());
  EXPECT_TRUE(historyTexts().empty());
  EXPECT_FALSE(exists(recording.file));
  EXPECT_TRUE(exists(lastRejected()));
  EXPECT_EQ(coordinator->indicatorStatus(), Status::hidden);
  EXPECT_EQ(recentDetails(recording.file), std::nullopt);  // recent dictations are off
}

TEST_F(ProcessingTest, AModelLoadInProgressShowsPrewarmingThenTranscribing) {
  const int load = controller->beginModelLoad();
  service->loadGate.emplace();

  dictate();
  EXPECT_EQ(coordinator->indicatorStatus(), Status::prewarming);
  controller->endModelLoad(load);
  service->loadGate->trySet();
  platform::async::testing::settle();

  EXPECT_EQ(paste.pastes.size(), 1u);
  EXPECT_EQ(coordinator->indicatorStatus(), Status::hidden);
}

struct WatchdogCase {
  const char* name;
  double recordingSeconds;
  bool holdModelLoad;
  double limitSeconds;
};

class ProcessingWatchdogTest : public testing::PipelineFixture,
                               public ::testing::WithParamInterface<WatchdogCase> {};

TEST_P(ProcessingWatchdogTest, AbandonsTheDictationAtItsLimit) {
  const auto& c = GetParam();
  if (c.holdModelLoad) {
    service->loadGate.emplace();
  } else {
    service->loaded = TranscriptionModel{"parakeet-tdt-0.6b-v2", TranscriptionProvider::corvane};
    service->transcriptionGate.emplace();
  }
  const auto recording = record(c.recordingSeconds);
  const auto claim = process(recording);

  after(c.limitSeconds - 0.5);
  EXPECT_EQ(coordinator->processingClaim(), claim);
  after(0.5);

  const std::string limitLine = "Processing exceeded " +
                                std::to_string(static_cast<long long>(c.limitSeconds)) +
                                "s; abandoning it, the transcript will go to History";
  EXPECT_TRUE(logged(limitLine));
  EXPECT_EQ(coordinator->processingClaim(), std::nullopt);
  EXPECT_TRUE(coordinator->work().claims().empty());
  EXPECT_TRUE(coordinator->rescueClaims().contains(claim));
  EXPECT_EQ(coordinator->indicatorStatus(), Status::failed);
}

INSTANTIATE_TEST_SUITE_P(Limits, ProcessingWatchdogTest,
                         ::testing::Values(WatchdogCase{"ShortRecording", 10, false, 90},
                                           WatchdogCase{"LongRecording", 200, false, 800},
                                           WatchdogCase{"DuringModelLoad", 10, true, 600}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AbandonCase {
  const char* name;
  bool byTheWatchdog;  // else the user cancels

  friend void PrintTo(const AbandonCase& c, std::ostream* out) { *out << c.name; }
};

class AbandonedTranscriptionTest : public testing::PipelineFixture,
                                   public ::testing::WithParamInterface<AbandonCase> {};

// Its engine stops at its next chunk, so the next dictation's transcription does not wait for it.
TEST_P(AbandonedTranscriptionTest, TheTranscriptionUnderWayIsCancelled) {
  service->loaded = TranscriptionModel{"parakeet-tdt-0.6b-v2", TranscriptionProvider::corvane};
  service->transcriptionGate.emplace();
  dictate();
  ASSERT_EQ(service->transcriptionStops.size(), 1u);
  EXPECT_FALSE(service->transcriptionStops[0].stop_requested());

  if (GetParam().byTheWatchdog) {
    after(90);
  } else {
    coordinator->cancelRecordingSession(true);
    platform::async::testing::settle();
  }

  EXPECT_TRUE(service->transcriptionStops[0].stop_requested());
  EXPECT_EQ(coordinator->processingClaim(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Reasons, AbandonedTranscriptionTest,
                         ::testing::Values(AbandonCase{"TheWatchdogGivesUp", true},
                                           AbandonCase{"TheUserCancels", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessingTest, AnAbandonedDictationReachesTheHistoryWhenTheTranscriptionEndsLate) {
  settings.setSaveDictationsToHistory(false);
  service->loaded = TranscriptionModel{"parakeet-tdt-0.6b-v2", TranscriptionProvider::corvane};
  service->transcriptionGate.emplace();
  const auto recording = dictate(3);

  after(90);
  ASSERT_TRUE(loggedContaining("Processing exceeded 90s"));
  service->transcriptionGate->trySet();
  platform::async::testing::settle();

  // The abandoned task ends on its cancellation check and hands the recording to the rescue,
  // which transcribes it again once the coordinator is idle.
  EXPECT_TRUE(paste.pastes.empty());
  EXPECT_TRUE(coordinator->rescueClaims().empty());
  EXPECT_TRUE(
      logged("Recording kept (processing timed out); it will be transcribed into History "
             "when Sayl is idle"));
  EXPECT_TRUE(logged("Abandoned dictation transcribed into History (11 chars)"));
  const auto entries = historyEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text, "hello world");
  EXPECT_EQ(entries[0].sourceMode, "dictation");
  EXPECT_NEAR(entries[0].duration, 3, 1e-6);
  EXPECT_EQ(coordinator->lastTranscript(), cleanup.cleanTranscript("hello world", "en"));
  EXPECT_TRUE(UnfinishedRecordings::list(unfinishedFolder()).empty());
}

}  // namespace
}  // namespace sayl
