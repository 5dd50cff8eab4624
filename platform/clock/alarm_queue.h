#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/clock/clock.h"

namespace platform::clock {

// The pending alarms of one clock in deadline order; alarms with equal deadlines keep the order
// in which they were set. The clock takes the due ones and fires them on a thread of its
// choosing; the queue keeps the promise of Alarm::cancel() whichever thread cancels.
class AlarmQueue : public std::enable_shared_from_this<AlarmQueue> {
  struct Entry;
  class Handle;

 public:
  class Firing;

  struct Added {
    std::unique_ptr<Alarm> alarm;
    // The new alarm is now the first due: a clock that waits for the earliest deadline must
    // look again.
    bool isEarliest = false;
  };

  static std::shared_ptr<AlarmQueue> create();

  // Only create() makes queues: the alarms' handles share their queue's ownership.
  struct Key {
   private:
    friend class AlarmQueue;
    Key() = default;
  };
  explicit AlarmQueue(Key) {}

  Added add(Instant deadline, std::function<void()> fire);

  // Takes the earliest alarm due at `upTo`, if any, and marks it running until the returned
  // firing is destroyed.
  std::optional<Firing> takeDue(Instant upTo);

  std::optional<Instant> earliestDeadline() const;
  std::size_t size() const;

 private:
  void cancel(Entry& entry);
  void finish(Entry& entry);

  mutable std::mutex mutex_;
  std::condition_variable finished_;
  std::multimap<Instant, std::shared_ptr<Entry>> pending_;
};

// One due alarm taken off the queue. A canceller on another thread waits until it is destroyed.
class AlarmQueue::Firing {
 public:
  Firing(Firing&&) noexcept = default;
  Firing& operator=(Firing&&) = delete;
  ~Firing();

  Instant deadline() const { return deadline_; }

  // Calls the alarm's callback and releases it; callbacks must not throw.
  void run() noexcept;

 private:
  friend class AlarmQueue;
  Firing(std::shared_ptr<AlarmQueue> queue, std::shared_ptr<Entry> entry, Instant deadline,
         std::function<void()> fire);

  std::shared_ptr<AlarmQueue> queue_;
  std::shared_ptr<Entry> entry_;
  Instant deadline_;
  std::function<void()> fire_;
};

}  // namespace platform::clock
