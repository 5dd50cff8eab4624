#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace platform::audio {

// Switches a callback off for good: once close() has returned, the callback neither runs nor is
// still running, so its owner may go away. close() from inside the callback itself only marks it
// closed (waiting there would deadlock).
class CallbackGate {
 public:
  template <typename F>
  bool run(F&& callback) {
    std::lock_guard lock(lock_);
    if (closed_) return false;
    const std::thread::id outer = runningOn_.exchange(std::this_thread::get_id());
    std::forward<F>(callback)();
    runningOn_ = outer;
    return true;
  }

  void close() {
    if (runningOn_.load() == std::this_thread::get_id()) {
      closed_ = true;
      return;
    }
    std::lock_guard lock(lock_);
    closed_ = true;
  }

 private:
  std::recursive_mutex lock_;
  bool closed_ = false;
  std::atomic<std::thread::id> runningOn_{};
};

}  // namespace platform::audio
