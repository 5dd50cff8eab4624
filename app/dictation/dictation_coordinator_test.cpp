#include "app/dictation/dictation_coordinator.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/dictation/testing/coordinator_fixture.h"

namespace sayl {
namespace {

using Status = DictationIndicatorStatus;

class DictationCoordinatorStateTest : public testing::CoordinatorFixture {};

TEST_F(DictationCoordinatorStateTest, FreshCoordinatorHoldsTheInitialStateAndTouchesNothing) {
  auto& coordinator = makeCoordinator(/*start=*/false);

  EXPECT_EQ(coordinator.indicatorStatus(), Status::hidden);
  EXPECT_EQ(coordinator.liveTranscript(), "");
  EXPECT_EQ(coordinator.lastTranscript(), std::nullopt);
  EXPECT_TRUE(coordinator.work().claims().empty());
  EXPECT_EQ(coordinator.work().lastID(), 0);
  EXPECT_TRUE(coordinator.liveTypingAtSentenceBreak());
  EXPECT_TRUE(coordinator.liveTypingCleansSegments());
  EXPECT_EQ(coordinator.liveTailFlushDelay(), platform::clock::seconds(1.35));
  EXPECT_EQ(coordinator.liveSessionGeneration(), 0);
  EXPECT_FALSE(coordinator.hotkeySessionActive());
  EXPECT_FALSE(coordinator.eventChain().has_value());

  // Nothing is wired before startCoordinator.
  EXPECT_EQ(coordinator.overlayWindow(), nullptr);
  EXPECT_EQ(windowsMade, 0);
  EXPECT_FALSE(hotkeys.onDictationEvent);
  EXPECT_FALSE(models.onSelectionChanged);
  EXPECT_TRUE(sounds.preloaded.empty());
  EXPECT_EQ(keySource.startCount(), 0);
}

TEST_F(DictationCoordinatorStateTest, IndicatorWrittenBeforeTheWindowExistsIsOnlyStored) {
  auto& coordinator = makeCoordinator(/*start=*/false);
  QSignalSpy changed(&coordinator, &DictationCoordinator::indicatorStatusChanged);

  coordinator.setIndicatorStatus(Status::recording);

  EXPECT_EQ(coordinator.indicatorStatus(), Status::recording);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(follows.empty());
}

TEST_F(DictationCoordinatorStateTest, WindowFollowsThePointerExactlyWhileTheIndicatorShows) {
  auto& coordinator = makeCoordinator();
  QSignalSpy changed(&coordinator, &DictationCoordinator::indicatorStatusChanged);

  coordinator.setIndicatorStatus(Status::hidden);  // hidden over hidden
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(follows, std::vector<bool>{false});

  for (const auto status : {Status::recording, Status::prewarming, Status::transcribing,
                            Status::failed, Status::hidden}) {
    coordinator.setIndicatorStatus(status);
  }
  EXPECT_EQ(changed.count(), 5);
  EXPECT_EQ(follows, (std::vector<bool>{false, true, true, true, true, false}));
}

TEST_F(DictationCoordinatorStateTest, EqualWritesNotifyNobody) {
  auto& coordinator = makeCoordinator(/*start=*/false);
  coordinator.setLiveTranscript("so far");
  coordinator.setRescueClaims({3, 5});
  coordinator.setFinishedLiveGaps({LiveGap{1, 4, 2.5}});
  coordinator.setSpeechGateWindow(SecondsRange{0.25, 0.9});

  QSignalSpy transcript(&coordinator, &DictationCoordinator::liveTranscriptChanged);
  QSignalSpy rescue(&coordinator.ledger(), &ObservedWorkLedger::rescueClaimsChanged);
  QSignalSpy gaps(&coordinator, &DictationCoordinator::finishedLiveGapsChanged);
  QSignalSpy window(&coordinator, &DictationCoordinator::speechGateWindowChanged);
  QSignalSpy task(&coordinator, &DictationCoordinator::processingTaskChanged);

  coordinator.setLiveTranscript("so far");
  coordinator.setRescueClaims({5, 3});
  coordinator.setFinishedLiveGaps({LiveGap{1, 4, 2.5}});
  coordinator.setSpeechGateWindow(SecondsRange{0.25, 0.9});
  coordinator.setProcessingTask(std::nullopt);
  EXPECT_EQ(transcript.count() + rescue.count() + gaps.count() + window.count() + task.count(), 0);

  coordinator.setLiveTranscript("so far, more");
  coordinator.setRescueClaims({3});
  coordinator.setProcessingTask(
      DictationCoordinator::Task::start([]() -> QCoro::Task<void> { co_return; }));
  EXPECT_EQ(transcript.count(), 1);
  EXPECT_EQ(rescue.count(), 1);
  EXPECT_EQ(task.count(), 1);
}

}  // namespace
}  // namespace sayl
