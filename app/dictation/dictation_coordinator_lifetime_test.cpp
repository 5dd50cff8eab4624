#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <ostream>
#include <string>

#include "app/common/testing/finished_task.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/testing/live_fixture.h"
#include "app/dictation/testing/pipeline_fixture.h"
#include "platform/async/thread_event_queue.h"
#include "platform/error/error.h"

namespace sayl {
namespace {

using Task = DictationCoordinator::Task;
using sayl::testing::errorOf;
using platform::isCancellation;

// The coordinator destroyed while `wait` is pending: the wait ended with it (given up, or
// cancelled), while its members were there.
void destroyWhilePending(std::unique_ptr<DictationCoordinator>& coordinator, const Task& wait) {
  ASSERT_FALSE(wait.isFinished());
  coordinator.reset();
  EXPECT_TRUE(wait.isFinished());
  const std::exception_ptr error = errorOf(wait);
  EXPECT_TRUE(!error || isCancellation(error));
}

// Each wait begun and left pending, as a member so that the rows can name it.
class CoordinatorLifetimeTest : public sayl::testing::PipelineFixture {
 public:
  Task recordersStart() {
    recorder->startGate.emplace();
    send({DictationEvent::start});
    return *coordinator->eventChain();
  }
  Task recordersStop() {
    send({DictationEvent::start});
    after(2);
    recorder->stopGate.emplace();
    send({DictationEvent::stop});
    return *coordinator->eventChain();
  }
  Task recordersCancel() {
    send({DictationEvent::start});
    recorder->cancelGate.emplace();
    send({DictationEvent::cancel});
    return *coordinator->eventChain();
  }
  Task startSoundsLength() {
    sounds.audibleDurationGate.emplace();
    send({DictationEvent::start});
    return *coordinator->eventChain();
  }
  Task doubleTapsWaitForTheFirstTap() {
    coordinator->ledger().claim(WorkLedger::Work::note);
    send({DictationEvent::restart});
    return *coordinator->eventChain();
  }
  Task modelLoad() {
    service->loadGate.emplace();
    dictate();
    return *coordinator->processingTask();
  }
  Task speechGate() {
    service->speechGate.emplace();
    dictate();
    return *coordinator->processingTask();
  }
  Task transcription() {
    service->transcriptionGate.emplace();
    dictate();
    return *coordinator->processingTask();
  }
  Task processingWatchdog() {
    service->transcriptionGate.emplace();
    dictate();
    return *coordinator->processingWatchdog();
  }
  Task thePaste() {
    paste.gate.emplace();
    dictate();
    return *coordinator->processingTask();
  }
  Task failureIndicator() {
    coordinator->showFailure(false);
    return *coordinator->failureHideTask();
  }
  Task rescuesLookForAnIdleMoment() {
    coordinator->ledger().claim(WorkLedger::Work::note);
    const auto recording = record(2);
    coordinator->keepForRescue(recording.file, "processing timed out", recording.duration);
    platform::async::testing::settle();
    return *coordinator->rescueTask();
  }
  Task prewarmsLookForTheCatalogue() {
    models.initializing = true;
    return run<void>([this] { return coordinator->prewarmSelectedModel(); });
  }
  Task notesStart() {
    recorder->startGate.emplace();
    return run<void>([this] { return coordinator->startNoteRecording(); });
  }
  Task noteTranscription() {
    run<void>([this] { return coordinator->startNoteRecording(); });
    after(2);
    service->transcriptionGate.emplace();
    return run<void>([this]() -> QCoro::Task<void> { co_await coordinator->stopNoteRecording(); });
  }

  // The late answers of the collaborators, which outlive the coordinator, and of the clock.
  void answerLate() {
    for (auto* gate : {&recorder->startGate, &recorder->stopGate, &recorder->cancelGate}) {
      if (*gate) (*gate)->open();
    }
    for (auto* gate : {&service->loadGate, &service->speechGate, &service->transcriptionGate}) {
      if (*gate) (*gate)->trySet();
    }
    if (sounds.audibleDurationGate) sounds.audibleDurationGate->trySet();
    if (paste.gate) paste.gate->trySet();
    models.initializing = false;
    clock.advanceTo(clock.now() + std::chrono::hours(1));
  }
};

struct PendingWait {
  const char* name;
  Task (CoordinatorLifetimeTest::*begin)();
};

void PrintTo(const PendingWait& row, std::ostream* out) { *out << row.name; }

class CoordinatorPendingWaitTest : public CoordinatorLifetimeTest,
                                   public ::testing::WithParamInterface<PendingWait> {};

// The coordinator destroyed while the wait is pending, then the answers come and the queue is
// drained as the application's end drains it: the late answers reach nobody.
TEST_P(CoordinatorPendingWaitTest, EndsWithTheCoordinatorAndDropsTheLateAnswer) {
  const Task wait = (this->*GetParam().begin)();
  destroyWhilePending(coordinator, wait);

  answerLate();
  platform::async::ThreadEventQueue::current()->drain();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CoordinatorPendingWaitTest,
    ::testing::Values(
        PendingWait{"TheRecordersStart", &CoordinatorLifetimeTest::recordersStart},
        PendingWait{"TheRecordersStop", &CoordinatorLifetimeTest::recordersStop},
        PendingWait{"TheRecordersCancel", &CoordinatorLifetimeTest::recordersCancel},
        PendingWait{"TheStartSoundsLength", &CoordinatorLifetimeTest::startSoundsLength},
        PendingWait{"TheDoubleTapsWaitForTheFirstTap",
                    &CoordinatorLifetimeTest::doubleTapsWaitForTheFirstTap},
        PendingWait{"TheModelLoad", &CoordinatorLifetimeTest::modelLoad},
        PendingWait{"TheSpeechGate", &CoordinatorLifetimeTest::speechGate},
        PendingWait{"TheTranscription", &CoordinatorLifetimeTest::transcription},
        PendingWait{"TheProcessingWatchdog", &CoordinatorLifetimeTest::processingWatchdog},
        PendingWait{"ThePaste", &CoordinatorLifetimeTest::thePaste},
        PendingWait{"TheFailureIndicator", &CoordinatorLifetimeTest::failureIndicator},
        PendingWait{"TheRescuesLookForAnIdleMoment",
                    &CoordinatorLifetimeTest::rescuesLookForAnIdleMoment},
        PendingWait{"ThePrewarmsLookForTheCatalogue",
                    &CoordinatorLifetimeTest::prewarmsLookForTheCatalogue},
        PendingWait{"TheNotesStart", &CoordinatorLifetimeTest::notesStart},
        PendingWait{"TheNoteTranscription", &CoordinatorLifetimeTest::noteTranscription}),
    [](const ::testing::TestParamInfo<PendingWait>& row) { return std::string(row.param.name); });

// The live session's waits, on a coordinator whose dictations stream.
class LiveLifetimeTest : public sayl::testing::LiveFixture {
 public:
  Task sessionsOpening() {
    live->openGate.emplace();
    beginLiveDictation();
    return *coordinator->liveStartTask();
  }
  Task liveTranscripts() {
    beginLiveDictation();
    return *coordinator->liveUpdateTask();
  }
  Task liveAudio() {
    beginLiveDictation();
    return *coordinator->liveFeedTask();
  }

  // The late answers: the session's opening, its words and the end of the live audio.
  void answerLate() {
    if (live->openGate) live->openGate->trySet();
    live->hear("words after the end");
    stop();
  }
};

struct PendingLiveWait {
  const char* name;
  Task (LiveLifetimeTest::*begin)();
};

void PrintTo(const PendingLiveWait& row, std::ostream* out) { *out << row.name; }

class LivePendingWaitTest : public LiveLifetimeTest,
                            public ::testing::WithParamInterface<PendingLiveWait> {};

TEST_P(LivePendingWaitTest, EndsWithTheCoordinatorAndDropsTheLateAnswer) {
  const Task wait = (this->*GetParam().begin)();
  destroyWhilePending(coordinator, wait);

  answerLate();
  platform::async::ThreadEventQueue::current()->drain();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LivePendingWaitTest,
    ::testing::Values(PendingLiveWait{"TheSessionsOpening", &LiveLifetimeTest::sessionsOpening},
                      PendingLiveWait{"TheLiveTranscripts", &LiveLifetimeTest::liveTranscripts},
                      PendingLiveWait{"TheLiveAudio", &LiveLifetimeTest::liveAudio}),
    [](const ::testing::TestParamInfo<PendingLiveWait>& row) {
      return std::string(row.param.name);
    });

}  // namespace
}  // namespace sayl
