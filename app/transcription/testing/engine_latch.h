#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "platform/testing/event_wait.h"

namespace sayl::testing {

// Holds an engine call on its own thread until the test opens the latch, so a test can act while
// an engine is busy. Once open, it stays open.
class EngineLatch {
 public:
  // Blocks until open, or until `stop` is asked to stop, as an engine call that sees its stop
  // token does. A latch the test never opens fails the test (at the event limit), so a failing
  // test cannot hang the run.
  void wait(std::stop_token stop = {}) {
    // Made before the lock is taken: a stop asked already runs the callback here and now.
    const std::stop_callback wake(stop, [this] {
      const std::lock_guard lock(mutex_);
      changed_.notify_all();
    });
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    EXPECT_TRUE(platform::testing::awaitCondition(
        changed_, lock, [this, &stop] { return open_ || stop.stop_requested(); },
        "the test to open the engine latch"));
    --waiting_;
  }

  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

  // How many calls are held right now.
  int waiting() const {
    const std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

}  // namespace sayl::testing
