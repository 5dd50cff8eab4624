#include "platform/async/sleep.h"

#include <atomic>
#include <coroutine>
#include <memory>
#include <optional>

#include "platform/async/await_in_place.h"
#include "platform/async/thread_event_queue.h"
#include "platform/error/error.h"

namespace platform::async {
namespace {

// Waits for whichever comes first, the clock's alarm or the stop request. The winner hands the
// coroutine back to its thread; the awaiter lives in the suspended coroutine's frame, and both
// callbacks are torn down (waiting for a running one) before it goes away.
class AlarmAwaiter {
 public:
  AlarmAwaiter(clock::Clock& clock, clock::Instant deadline, std::stop_token stop)
      : clock_(clock), deadline_(deadline), stop_(std::move(stop)) {}
  AlarmAwaiter(const AlarmAwaiter&) = delete;
  AlarmAwaiter& operator=(const AlarmAwaiter&) = delete;

  bool await_ready() {
    if (stop_.stop_requested()) {
      cancelled_ = true;
      return true;
    }
    return clock_.now() >= deadline_;
  }

  void await_suspend(std::coroutine_handle<> awaiting) {
    awaiting_ = awaiting;
    resumeOn_ = ThreadEventQueue::current();
    alarm_ = clock_.alarmAt(deadline_, [this] { alarmFired(); });
    onStop_.emplace(stop_, OnStop{this});
  }

  void await_resume() {
    onStop_.reset();
    alarm_.reset();
    if (cancelled_) throw CancellationError();
  }

 private:
  struct OnStop {
    AlarmAwaiter* self;
    void operator()() const noexcept { self->stopRequested(); }
  };

  void alarmFired() {
    if (settled_.exchange(true)) return;
    resumeOn_->resume(awaiting_);
  }

  void stopRequested() {
    if (settled_.exchange(true)) return;
    cancelled_ = true;
    alarm_->cancel();
    resumeOn_->resume(awaiting_);
  }

  clock::Clock& clock_;
  const clock::Instant deadline_;
  const std::stop_token stop_;
  std::coroutine_handle<> awaiting_;
  std::shared_ptr<ThreadEventQueue> resumeOn_;
  std::unique_ptr<clock::Alarm> alarm_;
  std::optional<std::stop_callback<OnStop>> onStop_;
  std::atomic<bool> settled_{false};
  bool cancelled_ = false;
};

}  // namespace

QCoro::Task<void> sleepUntil(clock::Clock& clock, clock::Instant deadline, std::stop_token stop) {
  AlarmAwaiter alarm(clock, deadline, std::move(stop));
  co_await AwaitInPlace(alarm);
}

QCoro::Task<void> sleepFor(clock::Clock& clock, clock::Duration duration, std::stop_token stop) {
  return sleepUntil(clock, clock.now() + duration, std::move(stop));
}

QCoro::Task<bool> sleepUnlessStopped(clock::Clock& clock, clock::Duration duration,
                                     std::stop_token stop) {
  try {
    co_await sleepFor(clock, duration, stop);
  } catch (const CancellationError&) {
    co_return false;
  }
  co_return !stop.stop_requested();
}

}  // namespace platform::async
