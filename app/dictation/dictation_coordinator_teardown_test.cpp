#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/testing/coordinator_fixture.h"
#include "app/dictation/testing/pipeline_fixture.h"
#include "platform/async/one_shot.h"
#include "platform/desktop/sleep_wake.h"

namespace sayl {
namespace {

using Status = DictationIndicatorStatus;
using Sound = DictationSound;
using Task = DictationCoordinator::Task;

// A click monitor that tells when it was removed.
class RecordedSubscription final : public platform::desktop::Subscription {
 public:
  explicit RecordedSubscription(bool& removed) : removed_(removed) {}
  ~RecordedSubscription() override { removed_ = true; }

 private:
  bool& removed_;
};

class DictationCoordinatorTeardownTest : public testing::CoordinatorFixture {
 protected:
  void SetUp() override {
    CoordinatorFixture::SetUp();
    makeCoordinator();
  }

  // A task that runs until `release` is set.
  static Task waitingTask(platform::async::OneShot<void> release) {
    return Task::start([release]() -> QCoro::Task<void> { co_await release.value(); });
  }
};

TEST_F(DictationCoordinatorTeardownTest, ResetLiveTypingReturnsEveryTypingFieldToItsStart) {
  platform::async::OneShot<void> release;
  bool monitorRemoved = false;
  auto& c = *coordinator;
  c.setLiveTypingClickMonitor(std::make_unique<RecordedSubscription>(monitorRemoved));
  c.setLiveTypingInterrupted(true);
  c.setLiveTypingActive(true);
  c.setLiveSessionToken(7);
  const Task start = waitingTask(release);
  c.setLiveStartTask(start);
  c.setLiveFeedTask(waitingTask(release));
  c.setLiveUpdateTask(waitingTask(release));
  c.setLiveTailFlushTask(waitingTask(release));
  const Task feed = *c.liveFeedTask(), update = *c.liveUpdateTask(), flush = *c.liveTailFlushTask();
  c.setLiveTranscript("hello");
  c.setProcessedRawPrefix("hel");
  c.setTypedOutput("Hel");
  c.setLastLiveTypeAt(clock.now());
  c.setLiveTypingAtSentenceBreak(false);
  c.setLiveTypingPendingOrphanStrip(true);
  c.setLiveTypingPrefixMismatchLogged(true);
  c.setLiveTypingCleansSegments(false);
  c.setLiveTypingTargetPID(99);

  c.resetLiveTyping();

  EXPECT_TRUE(monitorRemoved);
  EXPECT_EQ(c.liveTypingClickMonitor(), nullptr);
  EXPECT_FALSE(c.liveTypingInterrupted());
  EXPECT_FALSE(c.liveTypingActive());
  EXPECT_FALSE(c.liveSessionToken().has_value());
  EXPECT_FALSE(c.liveStartTask().has_value());
  EXPECT_FALSE(start.isCancelled()) << "the start task is only dropped";
  for (const auto* task : {&feed, &update, &flush}) EXPECT_TRUE(task->isCancelled());
  EXPECT_FALSE(c.liveFeedTask() || c.liveUpdateTask() || c.liveTailFlushTask());
  EXPECT_EQ(c.liveTranscript(), "");
  EXPECT_EQ(c.processedRawPrefix(), "");
  EXPECT_EQ(c.typedOutput(), "");
  EXPECT_FALSE(c.lastLiveTypeAt().has_value());
  EXPECT_TRUE(c.liveTypingAtSentenceBreak());
  EXPECT_FALSE(c.liveTypingPendingOrphanStrip());
  EXPECT_FALSE(c.liveTypingPrefixMismatchLogged());
  EXPECT_TRUE(c.liveTypingCleansSegments());
  EXPECT_FALSE(c.liveTypingTargetPID().has_value());
  release.trySet();
}

struct DiscardCase {
  std::string name;
  int serviceSessionID;  // the service's current live session when the start task ends
  int cancels;

  friend void PrintTo(const DiscardCase& c, std::ostream* out) { *out << c.name; }
};

class DictationCoordinatorDiscardTest : public DictationCoordinatorTeardownTest,
                                        public ::testing::WithParamInterface<DiscardCase> {};

TEST_P(DictationCoordinatorDiscardTest, DiscardCancelsTheServiceSessionOnlyWhenItIsStillOurs) {
  platform::async::OneShot<void> opened;
  auto& c = *coordinator;
  const Task start = waitingTask(opened);
  c.setLiveStartTask(start);
  c.setLiveSessionToken(7);
  service->currentLiveSessionID = 7;
  const auto generation = c.liveSessionGeneration();

  c.discardLiveSession();
  platform::async::testing::settle();

  EXPECT_EQ(c.liveSessionGeneration(), generation + 1);
  EXPECT_TRUE(start.isCancelled());
  EXPECT_FALSE(c.liveStartTask().has_value());
  EXPECT_FALSE(c.liveSessionToken().has_value());
  EXPECT_EQ(service->liveCancels, 0) << "waits for the start task to end first";

  service->currentLiveSessionID = GetParam().serviceSessionID;
  opened.trySet();
  platform::async::testing::settle();
  EXPECT_EQ(service->liveCancels, GetParam().cancels);
}

INSTANTIATE_TEST_SUITE_P(Cases, DictationCoordinatorDiscardTest,
                         ::testing::Values(DiscardCase{"SameSession", 7, 1},
                                           DiscardCase{"NewerSession", 8, 0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(DictationCoordinatorTeardownTest, DiscardWithoutATokenLeavesTheServiceAlone) {
  coordinator->discardLiveSession();
  platform::async::testing::settle();
  EXPECT_EQ(service->liveCancels, 0);
  EXPECT_EQ(coordinator->liveSessionGeneration(), 1);
}

TEST_F(DictationCoordinatorTeardownTest, AbortWithoutProcessingDoesNothing) {
  coordinator->setLiveSessionToken(3);
  coordinator->abortProcessing(true);

  EXPECT_EQ(coordinator->liveSessionGeneration(), 0);
  EXPECT_EQ(coordinator->liveSessionToken(), std::optional<int>(3));
  EXPECT_EQ(coordinator->indicatorStatus(), Status::hidden);
  EXPECT_TRUE(sounds.played.empty());
}

TEST_F(DictationCoordinatorTeardownTest, AbortWithFailureCancelsReleasesAndShowsIt) {
  platform::async::OneShot<void> never;
  const auto claim = coordinator->ledger().claim(WorkLedger::Work::dictation);
  coordinator->setProcessingClaim(claim);
  coordinator->setProcessingTask(waitingTask(never));
  const Task processing = *coordinator->processingTask();

  coordinator->abortProcessing(true);

  EXPECT_TRUE(processing.isCancelled());
  EXPECT_TRUE(coordinator->work().claims().empty());
  EXPECT_FALSE(coordinator->processingClaim().has_value());
  EXPECT_EQ(coordinator->indicatorStatus(), Status::failed);
  EXPECT_EQ(sounds.sounds(), std::vector<Sound>{Sound::cancel});
  EXPECT_EQ(coordinator->liveSessionGeneration(), 1);
  never.trySet();
}

TEST_F(DictationCoordinatorTeardownTest, SecondFailureRestartsTheIndicatorDelay) {
  coordinator->showFailure(true);
  after(1);
  coordinator->showFailure(false);
  after(1);
  EXPECT_EQ(coordinator->indicatorStatus(), Status::failed);
  after(0.4);
  EXPECT_EQ(coordinator->indicatorStatus(), Status::hidden);
  EXPECT_EQ(sounds.sounds(), std::vector<Sound>{Sound::cancel});
}

TEST_F(DictationCoordinatorTeardownTest, OldFailureNeverHidesANewerStatus) {
  coordinator->showFailure(false);
  coordinator->setIndicatorStatus(Status::recording);
  after(2);
  EXPECT_EQ(coordinator->indicatorStatus(), Status::recording);
}

// Work of the coordinator under way when it goes: what it waits for answers later, as the
// application's last run through its event queue answers it after the services have gone.
enum class HeldWork { dictation, rescue, transcribeToHistory, note };
enum class HeldStep { speechGate, modelLoad, transcription };

struct GoneCase {
  const char* name;
  HeldWork work;
  HeldStep step;

  friend void PrintTo(const GoneCase& c, std::ostream* out) { *out << c.name; }
};

class CoordinatorGoneTest : public testing::PipelineFixture,
                            public ::testing::WithParamInterface<GoneCase> {
 protected:
  platform::async::OneShot<void>& heldAt(HeldStep step) {
    switch (step) {
      case HeldStep::speechGate:
        return service->speechGate.emplace();
      case HeldStep::modelLoad:
        service->loaded.reset();
        return service->loadGate.emplace();
      case HeldStep::transcription:
        break;
    }
    return service->transcriptionGate.emplace();
  }

  void begin(HeldWork work) {
    switch (work) {
      case HeldWork::dictation:
        dictate();
        return;
      case HeldWork::rescue:
        coordinator->keepForRescue(record().file, "processing timed out", 2);
        return;
      case HeldWork::transcribeToHistory: {
        const auto kept = *UnfinishedRecordings::keep(record().file, unfinishedFolder());
        auto* self = coordinator.get();
        run<std::string>([self, kept] { return self->transcribeUnfinishedRecording(kept); });
        return;
      }
      case HeldWork::note: {
        auto* self = coordinator.get();
        run<void>([self] { return self->startNoteRecording(); });
        after(2);
        run<std::optional<NoteResult>>([self] { return self->stopNoteRecording(); });
        return;
      }
    }
  }
};

TEST_P(CoordinatorGoneTest, WorkAnsweredAfterItWentTouchesNothing) {
  service->loaded = TranscriptionModel{"parakeet-tdt-0.6b-v2", TranscriptionProvider::corvane};
  platform::async::OneShot<void>& gate = heldAt(GetParam().step);
  begin(GetParam().work);
  const auto transcriptions = service->transcribed.size();
  const auto pasteCount = paste.pastes.size();

  coordinator.reset();
  gate.trySet();
  platform::async::testing::settle();
  after(3600);

  EXPECT_EQ(service->transcribed.size(), transcriptions) << "no step after the one held";
  EXPECT_EQ(paste.pastes.size(), pasteCount);
  EXPECT_TRUE(historyTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CoordinatorGoneTest,
    ::testing::Values(
        GoneCase{"DictationAtTheSpeechGate", HeldWork::dictation, HeldStep::speechGate},
        GoneCase{"DictationAtTheModelLoad", HeldWork::dictation, HeldStep::modelLoad},
        GoneCase{"DictationAtItsTranscription", HeldWork::dictation, HeldStep::transcription},
        GoneCase{"RescueAtItsTranscription", HeldWork::rescue, HeldStep::transcription},
        GoneCase{"TranscribeToHistoryAtItsTranscription", HeldWork::transcribeToHistory,
                 HeldStep::transcription},
        GoneCase{"NoteAtItsTranscription", HeldWork::note, HeldStep::transcription}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sayl
