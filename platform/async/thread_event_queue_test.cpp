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

TEST(ThreadEventQueueTest, DropsCallsPostedAfterItsThreadEnded) {
  std::shared_ptr<ThreadEventQueue> ended;
  std::thread([&] { ended = ThreadEventQueue::current(); }).join();
  auto token = std::make_shared<int>(0);

  ended->post([token] {});

  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(ended->pendingCount(), 0u);
}

}  // namespace
}  // namespace platform::async
