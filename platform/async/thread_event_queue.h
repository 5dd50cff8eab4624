#pragma once

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::async {

// The calls queued for one thread, run by that thread's Qt event loop one at a time in the order
// they were posted. Coroutines come back to the thread that awaited through it, and serial
// executors take their jobs from it. Any thread may post. Calls still queued when the thread ends
// run then (see drain()); calls posted after that are dropped.
//
// The calls travel in our own locked queue, and Qt's event only says "run the next one": that
// keeps every hand-over between threads visible to the thread sanitizer.
class ThreadEventQueue {
  struct Key {
   private:
    friend class ThreadEventQueue;
    Key() = default;
  };

 public:
  // The queue of the calling thread, made on first use; it closes when the thread ends.
  static std::shared_ptr<ThreadEventQueue> current();

  explicit ThreadEventQueue(Key);
  ThreadEventQueue(const ThreadEventQueue&) = delete;
  ThreadEventQueue& operator=(const ThreadEventQueue&) = delete;
  ~ThreadEventQueue();

  // Calls must not throw.
  void post(std::function<void()> call);
  void resume(std::coroutine_handle<> awaiting);

  std::size_t pendingCount() const;

  // Runs what is queued, and what those calls queue in turn, until nothing is left, without an
  // event loop; on the queue's own thread only. Once a thread's event loop has run for the last
  // time, a cancelled task's coroutine still waits here to be resumed: draining lets it see its
  // cancellation and end, which frees its frame and everything the frame owns. The application
  // drains after its services are gone, each test after its own end.
  void drain();

  // Runs the calls queued and those that come, waiting for them, until `duration` has passed;
  // on the queue's own thread only. For a thread whose event loop may no longer run (its display
  // connection lost) while it waits for other threads' answers.
  void runFor(std::chrono::milliseconds duration);

  // Drains the queue, then stops taking calls; on the queue's own thread only. A thread that ends
  // its event loop early (a serial executor's) closes its queue itself.
  void close();

 private:
  class Receiver;
  struct ThreadSlot;

  void runNext() noexcept;

  mutable std::mutex mutex_;
  std::deque<std::function<void()>> calls_;
  std::condition_variable callQueued_;
  std::unique_ptr<Receiver> receiver_;
  // While draining, calls posted from the queue's own thread join the queue without a Qt event:
  // no event loop may ever run again to deliver one.
  bool draining_ = false;
};

}  // namespace platform::async
