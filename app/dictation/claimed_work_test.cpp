#include "app/dictation/claimed_work.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "app/common/testing/finished_task.h"
#include "platform/async/detached_task.h"
#include "platform/async/sleep.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/clock/virtual_clock.h"
#include "platform/error/error.h"

namespace sayl {
namespace {

using platform::async::DetachedTask;
using platform::async::sleepFor;
using platform::async::testing::advanceAndSettle;
using platform::async::testing::settle;
using platform::clock::Duration;
using platform::clock::Instant;
using platform::clock::VirtualClock;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::dictationErrorOf;
using testing::endedWith;
using testing::valueOf;
using Work = WorkLedger::Work;

constexpr Instant kStart{seconds(100)};

// --- waitForWorkToFinish ---

struct WaitCase {
  const char* name;
  bool claimHeld;
  std::optional<Duration> releasedAfter;
  Duration deadlineAfter;
  Duration returnsAfter;
};

class WaitForWorkToFinishTest : public ::testing::TestWithParam<WaitCase> {
 protected:
  VirtualClock continuous{kStart};
  ObservedWorkLedger ledger;
};

TEST_P(WaitForWorkToFinishTest, ReturnsOnceTheLedgerEmptiesOrTheDeadlinePasses) {
  const auto& c = GetParam();
  if (c.claimHeld) {
    const auto id = ledger.claim(Work::dictation);
    if (c.releasedAfter) {
      DetachedTask<void>::start([this, id, after = *c.releasedAfter]() -> QCoro::Task<void> {
        co_await sleepFor(continuous, after);
        ledger.release(id);
      });
    }
  }
  auto waiting = DetachedTask<Instant>::start([this, &c]() -> QCoro::Task<Instant> {
    co_await waitForWorkToFinish(ledger, kStart + c.deadlineAfter, continuous, {});
    co_return continuous.now();
  });

  advanceAndSettle(continuous, seconds(3));

  ASSERT_TRUE(waiting.isFinished());
  EXPECT_EQ(valueOf(waiting), kStart + c.returnsAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaitForWorkToFinishTest,
    ::testing::Values(
        WaitCase{"EmptyLedgerReturnsAtOnce", false, std::nullopt, seconds(1), seconds(0)},
        WaitCase{"EmptyLedgerReturnsAtOnceEvenPastTheDeadline", false, std::nullopt, -seconds(1),
                 seconds(0)},
        WaitCase{"ReleasedClaimIsSeenAtTheNextLook", true, milliseconds(320), seconds(1),
                 milliseconds(350)},
        WaitCase{"HeldClaimReturnsAtTheDeadline", true, std::nullopt, seconds(1), seconds(1)},
        WaitCase{"HeldClaimReturnsAtTheFirstLookPastTheDeadline", true, std::nullopt,
                 milliseconds(970), seconds(1)},
        WaitCase{"ClaimReleasedAfterTheDeadlineIsNotWaitedFor", true, seconds(2), seconds(1),
                 seconds(1)}),
    [](const auto& info) { return std::string(info.param.name); });

// The ledger's owner ending while a claim is held ends the wait on the next turn, long before
// its deadline, and the wait never looks at the ledger again, which may be gone by then.
TEST(WaitForWorkToFinishStopTest, TheOwnersEndEndsTheWaitWithoutLookingAgain) {
  VirtualClock continuous{kStart};
  auto ledger = std::make_unique<ObservedWorkLedger>();
  ledger->claim(Work::dictation);
  std::stop_source ending;
  auto waiting = DetachedTask<void>::start([&]() -> QCoro::Task<void> {
    co_await waitForWorkToFinish(*ledger, kStart + seconds(1), continuous, ending.get_token());
  });
  settle();
  ASSERT_FALSE(waiting.isFinished());

  ending.request_stop();
  ledger.reset();
  settle();

  ASSERT_TRUE(waiting.isFinished());
  EXPECT_TRUE(endedWith<platform::CancellationError>(waiting));
  EXPECT_EQ(continuous.now(), kStart);
}

// --- performClaimedWork ---

class TranscriptionFailure : public platform::Error {
 public:
  TranscriptionFailure() : Error("The model could not be loaded.") {}
};

// The coordinator's side: busy while recording, while a stale session is left over, and while
// any claim is held.
class FakeCoordinator : public BusyCheck {
 public:
  explicit FakeCoordinator(const ObservedWorkLedger& ledger) : ledger_(ledger) {}

  void clearStaleHotkeySession() override {
    ++staleSessionClears;
    staleSession = false;
  }
  std::optional<BusyReason> busyReason() const override {
    if (recording || staleSession) return BusyReason::recording;
    if (!ledger_.work().claims().empty()) return BusyReason::transcribing;
    return std::nullopt;
  }

  bool recording = false;
  bool staleSession = false;
  int staleSessionClears = 0;

 private:
  const ObservedWorkLedger& ledger_;
};

class PerformClaimedWorkTest : public ::testing::Test {
 protected:
  // A transcription that answers `text` after `after` on the suspending clock, or fails then.
  auto transcription(Duration after, std::string text, bool fails = false) {
    return [this, after, text, fails]() -> QCoro::Task<std::string> {
      ++operationsStarted;
      co_await sleepFor(suspending, after);
      ++operationsEnded;
      if (fails) throw TranscriptionFailure();
      co_return text;
    };
  }

  template <typename Operation>
  DetachedTask<std::string> perform(Operation operation, std::stop_token stop = {}) {
    return DetachedTask<std::string>::start([=, this] {
      return performClaimedWork(ledger, coordinator, suspending, Work::recovery, seconds(60),
                                operation, stop);
    });
  }

  VirtualClock suspending{kStart};
  ObservedWorkLedger ledger;
  QSignalSpy workChanges{&ledger, &ObservedWorkLedger::workChanged};
  FakeCoordinator coordinator{ledger};
  int operationsStarted = 0;
  int operationsEnded = 0;
};

TEST_F(PerformClaimedWorkTest, SuccessHoldsAClaimWhileItRunsAndReturnsTheValue) {
  auto work = perform(transcription(seconds(5), "hello there"));
  EXPECT_EQ(ledger.work().summary(), "recovery#1");

  advanceAndSettle(suspending, seconds(5));

  ASSERT_TRUE(work.isFinished());
  EXPECT_EQ(valueOf(work), "hello there");
  EXPECT_TRUE(ledger.work().claims().empty());
  EXPECT_EQ(workChanges.count(), 2);
}

TEST_F(PerformClaimedWorkTest, CarriesAnyResultType) {
  auto comparison = DetachedTask<std::pair<std::string, double>>::start([this] {
    return performClaimedWork(ledger, coordinator, suspending, Work::comparison, seconds(60),
                              [this]() -> QCoro::Task<std::pair<std::string, double>> {
                                co_await sleepFor(suspending, seconds(1));
                                co_return std::pair<std::string, double>{"hello", 0.8};
                              },
                              {});
  });
  EXPECT_EQ(ledger.work().summary(), "comparison#1");

  advanceAndSettle(suspending, seconds(1));

  EXPECT_EQ(valueOf(comparison), (std::pair<std::string, double>{"hello", 0.8}));
  EXPECT_TRUE(ledger.work().claims().empty());
}

TEST_F(PerformClaimedWorkTest, FailureReleasesTheClaimAndThrowsTheOperationsError) {
  auto work = perform(transcription(seconds(2), "", true));

  advanceAndSettle(suspending, seconds(2));

  ASSERT_TRUE(work.isFinished());
  EXPECT_TRUE(endedWith<TranscriptionFailure>(work));
  EXPECT_TRUE(ledger.work().claims().empty());
  EXPECT_EQ(workChanges.count(), 2);
}

struct BusyCase {
  const char* name;
  bool recording;
  bool claimHeld;
  BusyReason reason;
};

class PerformClaimedWorkBusyTest : public PerformClaimedWorkTest,
                                   public ::testing::WithParamInterface<BusyCase> {};

TEST_P(PerformClaimedWorkBusyTest, BusyCoordinatorRefusesWithoutClaiming) {
  const auto& c = GetParam();
  coordinator.recording = c.recording;
  if (c.claimHeld) ledger.claim(Work::note);
  const WorkLedger before = ledger.work();
  workChanges.clear();

  auto work = perform(transcription(seconds(1), "never"));
  settle();

  ASSERT_TRUE(work.isFinished());
  const auto error = dictationErrorOf(work);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), DictationErrorKind::busy);
  EXPECT_EQ(error->busyReason(), c.reason);
  EXPECT_EQ(ledger.work(), before);
  EXPECT_EQ(workChanges.count(), 0);
  EXPECT_EQ(operationsStarted, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PerformClaimedWorkBusyTest,
    ::testing::Values(BusyCase{"WhileRecording", true, false, BusyReason::recording},
                      BusyCase{"WhileOtherWorkIsClaimed", false, true, BusyReason::transcribing}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PerformClaimedWorkTest, StaleHotkeySessionIsClearedBeforeTheBusyCheck) {
  coordinator.staleSession = true;

  auto work = perform(transcription(seconds(1), "after the repair"));
  advanceAndSettle(suspending, seconds(1));

  EXPECT_EQ(coordinator.staleSessionClears, 1);
  EXPECT_EQ(valueOf(work), "after the repair");
}

TEST_F(PerformClaimedWorkTest, PastTheLimitThrowsStillTranscribingAndTheWorkRunsOn) {
  auto work = perform(transcription(seconds(100), "late text"));

  advanceAndSettle(suspending, seconds(59));
  EXPECT_FALSE(work.isFinished());
  advanceAndSettle(suspending, seconds(1));

  ASSERT_TRUE(work.isFinished());
  const auto error = dictationErrorOf(work);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), DictationErrorKind::stillTranscribing);
  EXPECT_TRUE(ledger.work().claims().empty());
  EXPECT_EQ(operationsEnded, 0);

  const WorkLedger afterTheLimit = ledger.work();
  advanceAndSettle(suspending, seconds(40));
  EXPECT_EQ(operationsEnded, 1);
  EXPECT_EQ(ledger.work(), afterTheLimit);
  EXPECT_EQ(workChanges.count(), 2);
}

TEST_F(PerformClaimedWorkTest, CancelledCallerReleasesTheClaimAndTheWorkRunsOn) {
  std::stop_source cancel;
  auto work = perform(transcription(seconds(30), "text"), cancel.get_token());
  advanceAndSettle(suspending, seconds(3));

  cancel.request_stop();
  settle();

  ASSERT_TRUE(work.isFinished());
  EXPECT_TRUE(endedWith<platform::CancellationError>(work));
  EXPECT_TRUE(ledger.work().claims().empty());

  advanceAndSettle(suspending, seconds(27));
  EXPECT_EQ(operationsEnded, 1);
}

}  // namespace
}  // namespace sayl
