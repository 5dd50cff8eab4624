#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/clock/clock.h"

namespace platform::store {

// Writes a store's file on a thread of its own, `delay` after the first change not yet written:
// the changes that follow within the delay ride along. A run of changes (a field typed into, a
// slider dragged) thus costs one write every `delay`, and none of them waits for the disk.
class DeferredWriter {
 public:
  // `write` writes what the store holds at the time; it runs on the writer's thread, beside the
  // store's other callers.
  DeferredWriter(clock::Clock& clock, clock::Duration delay, std::function<void()> write);
  // Stops the thread at once, also in the middle of a delay: the owner writes what is left.
  ~DeferredWriter();

  DeferredWriter(const DeferredWriter&) = delete;
  DeferredWriter& operator=(const DeferredWriter&) = delete;

  // A change was stored: it is written within `delay`.
  void changed();

 private:
  void run(std::stop_token stop);

  clock::Clock& clock_;
  const clock::Duration delay_;
  const std::function<void()> write_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool due_ = false;  // guarded by mutex_
  // Set from the first change not yet written until its write starts; guarded by mutex_. Made
  // after the lock, so that it goes first and no alarm of it fires into a lock that is gone.
  std::unique_ptr<clock::Alarm> alarm_;
  std::jthread thread_;  // last: it starts once the rest is made
};

}  // namespace platform::store
