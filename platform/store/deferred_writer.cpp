#include "platform/store/deferred_writer.h"

#include <utility>

namespace platform::store {

DeferredWriter::DeferredWriter(clock::Clock& clock, clock::Duration delay,
                               std::function<void()> write)
    : clock_(clock),
      delay_(delay),
      write_(std::move(write)),
      thread_([this](std::stop_token stop) { run(std::move(stop)); }) {}

DeferredWriter::~DeferredWriter() = default;

// The alarm is set by the change itself, so its deadline counts from the change whenever the
// writer's thread gets to run; its callback only wakes that thread, and no disk work ever waits
// on the clock's own thread.
void DeferredWriter::changed() {
  std::lock_guard lock(mutex_);
  if (alarm_) return;
  alarm_ = clock_.alarmAt(clock_.now() + delay_, [this] {
    std::lock_guard lock(mutex_);
    due_ = true;
    wake_.notify_one();
  });
}

void DeferredWriter::run(std::stop_token stop) {
  for (;;) {
    std::unique_ptr<clock::Alarm> fired;
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait(lock, stop, [this] { return due_; })) return;
      due_ = false;
      // Changes from here on are due again: one made during the write is not lost.
      fired = std::move(alarm_);
    }
    // Outside the lock: letting an alarm go waits for its callback, which takes the lock.
    fired.reset();
    write_();
  }
}

}  // namespace platform::store
