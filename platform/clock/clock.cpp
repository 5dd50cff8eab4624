#include "platform/clock/clock.h"

#include <condition_variable>
#include <mutex>

namespace platform::clock {

bool Clock::sleepUntil(Instant deadline, std::stop_token stop) {
  if (stop.stop_requested()) return false;
  if (now() >= deadline) return true;

  struct Wake {
    std::mutex mutex;
    std::condition_variable changed;
    bool due = false;
    bool stopped = false;

    void set(bool Wake::*flag) {
      std::lock_guard lock(mutex);
      this->*flag = true;
      changed.notify_all();
    }
  } wake;

  // Both are torn down before `wake`, and each waits for its callback if it is running.
  const auto alarm = alarmAt(deadline, [&wake] { wake.set(&Wake::due); });
  const std::stop_callback onStop(stop, [&wake] { wake.set(&Wake::stopped); });

  std::unique_lock lock(wake.mutex);
  wake.changed.wait(lock, [&wake] { return wake.due || wake.stopped; });
  return wake.due;
}

}  // namespace platform::clock
