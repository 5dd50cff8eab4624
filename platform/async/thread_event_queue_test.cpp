#include "platform/async/thread_event_queue.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/async/testing/virtual_time.h"

namespace platform::async {
namespace {

TEST(ThreadEventQueueTest, RunsCallsFromOtherThreadsOnItsOwnThreadInPostingOrder) {
  const auto queue = ThreadEventQueue::current();
  std::vector<int> ran;
  std::vector<std::thread::id> ranOn;
  std::thread poster([&] {
    for (int i = 0; i < 50; ++i) {
      queue->post([&, i] {
        ran.push_back(i);
        ranOn.push_back(std::this_thread::get_id());
      });
    }
  });
  poster.join();
  EXPECT_TRUE(ran.empty());

  testing::settle();

  ASSERT_EQ(ran.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[i], i);
  EXPECT_EQ(ranOn, std::vector(50, std::this_thread::get_id()));
}

TEST(ThreadEventQueueTest, CallWaitingInANestedEventLoopLetsLaterCallsRun) {
  const auto queue = ThreadEventQueue::current();
  bool laterRan = false;
  bool sawLaterRun = false;
  queue->post([&] {
    QEventLoop nested;
    queue->post([&] {
      laterRan = true;
      nested.quit();
    });
    // A safety net only: the nested loop ends as soon as the later call runs.
    QTimer::singleShot(10'000, &nested, &QEventLoop::quit);
    nested.exec();
    sawLaterRun = laterRan;
  });

  testing::settle();

  EXPECT_TRUE(sawLaterRun);
}

TEST(ThreadEventQueueTest, DrainRunsWhatIsQueuedAndWhatThatQueuesWithoutAnEventLoop) {
  const auto queue = ThreadEventQueue::current();
  std::vector<int> ran;
  queue->post([&] {
    ran.push_back(1);
    queue->post([&] { ran.push_back(3); });
  });
  queue->post([&] { ran.push_back(2); });

  queue->drain();

  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(queue->pendingCount(), 0u);
  // The queue takes calls through the event loop again; the Qt events of the drained calls find
  // nothing left to run.
  queue->post([&] { ran.push_back(4); });
  testing::settle();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

TEST(ThreadEventQueueTest, RunsWhatIsStillQueuedWhenItsThreadEnds) {
  std::vector<int> ran;
  std::thread([&ran] {
    const auto queue = ThreadEventQueue::current();
    // The thread's own locals are gone by the time its queue runs this.
    queue->post([&ran, queue] {
      ran.push_back(1);
      queue->post([&ran] { ran.push_back(2); });
    });
  }).join();

  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(ThreadEventQueueTest, DropsCallsPostedAfterItsThreadEnded) {
  std::shared_ptr<ThreadEventQueue> ended;
  std::thread([&] { ended = ThreadEventQueue::current(); }).join();
  auto token = std::make_shared<int>(0);

  ended->post([token] {});

  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(ended->pendingCount(), 0u);
}

// Without an event loop, what another thread posts meanwhile is run as it comes.
TEST(ThreadEventQueueTest, RunForRunsWhatOtherThreadsPostWithoutAnEventLoop) {
  const auto queue = ThreadEventQueue::current();
  std::vector<int> ran;
  std::thread answering([queue, &ran] {
    queue->post([queue, &ran] {
      ran.push_back(1);
      queue->post([&ran] { ran.push_back(2); });
    });
  });
  answering.join();
  queue->runFor(std::chrono::milliseconds(0));
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace platform::async
