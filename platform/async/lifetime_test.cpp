#include "platform/async/lifetime.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/one_shot.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/async/thread_event_queue.h"
#include "platform/error/error.h"

namespace platform::async {
namespace {

// Says whether the owner's other members were still there when its coroutine went on.
struct Member {
  bool* gone;
  ~Member() { *gone = true; }
};

// A long-lived object awaiting an answer that a worker thread gives, its lifetime last.
class Owner {
 public:
  Owner(OneShot<int> answer, std::vector<std::string>& seen, bool& membersGone)
      : answer_(std::move(answer)), seen_(seen), member_{&membersGone} {}

  QCoro::Task<void> waitForAnswer() {
    try {
      const int value = co_await lifetime_.await(answer_.value());
      seen_.push_back("value " + std::to_string(value));
    } catch (const CancellationError&) {
      seen_.push_back(*member_.gone ? "cancelled after its members went" : "cancelled");
    }
  }

  Lifetime& lifetime() { return lifetime_; }

 private:
  OneShot<int> answer_;
  std::vector<std::string>& seen_;
  Member member_;
  Lifetime lifetime_;
};

class LifetimeTest : public ::testing::Test {
 protected:
  OneShot<int> answer;
  std::vector<std::string> seen;
  bool membersGone = false;
};

TEST_F(LifetimeTest, AnAnswerBeforeTheEndIsDelivered) {
  Owner owner(answer, seen, membersGone);
  owner.waitForAnswer();
  answer.trySet(7);
  testing::settle();
  EXPECT_EQ(seen, std::vector<std::string>{"value 7"});
}

// The owner destroyed while a wait is pending, then the queue drained as the application's end
// drains it: the wait unwinds inside the destruction, and the late answer reaches nobody.
TEST_F(LifetimeTest, DestroyedWhileWaitingUnwindsFirstAndDropsTheLateAnswer) {
  auto owner = std::make_unique<Owner>(answer, seen, membersGone);
  owner->waitForAnswer();
  owner.reset();
  EXPECT_EQ(seen, std::vector<std::string>{"cancelled"});

  std::thread worker([answer = answer]() mutable { answer.trySet(7); });
  worker.join();
  ThreadEventQueue::current()->drain();
  EXPECT_EQ(seen, std::vector<std::string>{"cancelled"});
}

// The answer came and its resumption is queued, but the owner ends before the queue runs it.
TEST_F(LifetimeTest, AnAnswerQueuedBeforeTheEndIsDropped) {
  auto owner = std::make_unique<Owner>(answer, seen, membersGone);
  owner->waitForAnswer();
  answer.trySet(7);
  EXPECT_GT(ThreadEventQueue::current()->pendingCount(), 0U);
  owner.reset();
  ThreadEventQueue::current()->drain();
  EXPECT_EQ(seen, std::vector<std::string>{"cancelled"});
}

TEST_F(LifetimeTest, EndedInOrderBeforeDestructionEveryWaitEndsAtOnce) {
  Owner owner(answer, seen, membersGone);
  owner.waitForAnswer();
  owner.lifetime().end();
  EXPECT_EQ(seen, std::vector<std::string>{"cancelled"});
  // A wait begun after the end does not wait.
  owner.waitForAnswer();
  EXPECT_EQ(seen, (std::vector<std::string>{"cancelled", "cancelled"}));

  // The answer still ends the work that was waited for, unheard.
  answer.trySet(7);
  testing::settle();
  EXPECT_EQ(seen, (std::vector<std::string>{"cancelled", "cancelled"}));
}

TEST_F(LifetimeTest, AnEndFromAnotherThreadComesBackThroughTheQueue) {
  Owner owner(answer, seen, membersGone);
  owner.waitForAnswer();
  std::thread ender([&owner] { owner.lifetime().end(); });
  ender.join();
  EXPECT_TRUE(seen.empty());
  testing::settle();
  EXPECT_EQ(seen, std::vector<std::string>{"cancelled"});
  answer.trySet(7);
  testing::settle();
}

TEST_F(LifetimeTest, ErrorsOfTheTaskReachTheOwner) {
  Lifetime lifetime;
  OneShot<int> failing;
  std::optional<std::string> error;
  [](Lifetime& lifetime, OneShot<int> failing,
     std::optional<std::string>& error) -> QCoro::Task<void> {
    try {
      co_await lifetime.await(failing.value());
    } catch (const std::runtime_error& failure) {
      error = failure.what();
    }
  }(lifetime, failing, error);
  failing.tryFail(std::make_exception_ptr(std::runtime_error("recorder wedged")));
  testing::settle();
  EXPECT_EQ(error, "recorder wedged");
}

}  // namespace
}  // namespace platform::async
