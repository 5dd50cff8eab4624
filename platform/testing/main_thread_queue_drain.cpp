#include "platform/testing/main_thread_queue_drain.h"

#include <gtest/gtest.h>

#include "platform/async/thread_event_queue.h"

namespace platform::testing {
namespace {

class MainThreadQueueDrain : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo&) override {
    async::ThreadEventQueue::current()->drain();
  }
};

}  // namespace

void drainMainThreadQueueAfterEachTest() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new MainThreadQueueDrain);
}

}  // namespace platform::testing
