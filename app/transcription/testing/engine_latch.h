#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace sayl::testing {

// Holds an engine call on its own thread until the test opens the latch, so a test can act while
// an engine is busy. Once open, it stays open.
class EngineLatch {
 public:
  // Blocks until open (gives up after a minute, so a failing test cannot hang the run).
  void wait() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::minutes(1), [this] { return open_; });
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
