#pragma once

#include <QCoro/QCoroTask>

#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "platform/async/await_in_place.h"
#include "platform/async/outcome.h"
#include "platform/async/thread_event_queue.h"
#include "platform/error/error.h"

namespace platform::async {

// The life of a long-lived object as its waits see it. Every wait the object makes across a
// thread or a timer goes through its lifetime (await(); token() handed to OneShot::value or to
// sleepUnlessStopped, whose false says the owner may be gone), and ends with
// platform::CancellationError once the object ends: the waits' coroutines unwind then, at once,
// while the object and everything it holds still exist, and an answer that comes later (a
// worker thread's, an alarm's) is dropped instead of resuming them.
//
// An object ends when the application ends in order (end(), before anything is destroyed), and
// at the latest when it is destroyed: declared as its owner's last member, the lifetime goes
// first, while every other member is still there. A coroutine that catches the cancellation may
// still touch its owner in its handler; it awaits nothing more of it, since every later wait of
// the ended lifetime throws at once. Main thread of the owner only.
class Lifetime {
 public:
  Lifetime() = default;
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  ~Lifetime() { end(); }

  void end() { stop_.request_stop(); }
  bool hasEnded() const { return stop_.stop_requested(); }
  std::stop_token token() const { return stop_.get_token(); }

  // The outcome of `task` (already running, as every QCoro::Task is once made), or
  // CancellationError when the lifetime ends first; the task then runs on to its own end unheard.
  // As awaiting the task itself, its end resumes the caller at once, without a turn of the event
  // loop in between.
  template <typename T>
  QCoro::Task<T> await(QCoro::Task<T> task) const {
    auto forwarded = std::make_shared<Forwarded<T>>();
    forwardInto(std::move(task), forwarded);
    return awaitForwarded(forwarded, token());
  }

 private:
  // The task's outcome and its one awaiter, between the task's end and the lifetime's.
  template <typename T>
  struct Forwarded {
    std::mutex mutex;
    Outcome<T> outcome;
    std::coroutine_handle<> awaiting;
    std::shared_ptr<ThreadEventQueue> resumeOn;
    // Whoever sets it first resumes the awaiter: the task's end or the stop.
    std::atomic<bool> claimed{false};
    bool cancelled = false;

    // Resumes the awaiter at once on its own thread, else through its thread's event loop.
    void resumeAwaiter() {
      if (resumeOn == ThreadEventQueue::current()) {
        awaiting.resume();
      } else {
        resumeOn->resume(awaiting);
      }
    }
  };

  template <typename T>
  class ForwardedAwaiter {
   public:
    ForwardedAwaiter(std::shared_ptr<Forwarded<T>> forwarded, std::stop_token stop)
        : forwarded_(std::move(forwarded)), stop_(std::move(stop)) {}
    ForwardedAwaiter(const ForwardedAwaiter&) = delete;
    ForwardedAwaiter& operator=(const ForwardedAwaiter&) = delete;

    bool await_ready() {
      if (stop_.stop_requested()) {
        forwarded_->cancelled = true;
        return true;
      }
      std::lock_guard lock(forwarded_->mutex);
      return forwarded_->outcome.isSet();
    }

    bool await_suspend(std::coroutine_handle<> awaiting) {
      {
        std::lock_guard lock(forwarded_->mutex);
        if (forwarded_->outcome.isSet()) return false;
        forwarded_->awaiting = awaiting;
        forwarded_->resumeOn = ThreadEventQueue::current();
      }
      // A stop requested meanwhile runs the callback right here: it only marks the wait.
      suspending_ = true;
      onStop_.emplace(stop_, OnStop{this});
      suspending_ = false;
      return !stoppedWhileSuspending_;
    }

    T await_resume() {
      onStop_.reset();
      if (forwarded_->cancelled) throw CancellationError();
      std::lock_guard lock(forwarded_->mutex);
      return std::move(forwarded_->outcome).get();
    }

   private:
    struct OnStop {
      ForwardedAwaiter* self;
      void operator()() const noexcept { self->stopRequested(); }
    };

    void stopRequested() {
      const std::shared_ptr<Forwarded<T>> forwarded = forwarded_;
      if (forwarded->claimed.exchange(true)) return;
      forwarded->cancelled = true;
      if (suspending_ && forwarded->resumeOn == ThreadEventQueue::current()) {
        stoppedWhileSuspending_ = true;
        return;
      }
      // Last: the coroutine may end, and this awaiter with it.
      forwarded->resumeAwaiter();
    }

    const std::shared_ptr<Forwarded<T>> forwarded_;
    const std::stop_token stop_;
    std::optional<std::stop_callback<OnStop>> onStop_;
    bool suspending_ = false;
    bool stoppedWhileSuspending_ = false;
  };

  // Runs on detached: dropping the task of a suspended coroutine leaves it running.
  template <typename T>
  static QCoro::Task<void> forwardInto(QCoro::Task<T> task,
                                       std::shared_ptr<Forwarded<T>> forwarded) {
    Outcome<T> outcome;
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        outcome.setValue();
      } else {
        outcome.setValue(co_await std::move(task));
      }
    } catch (...) {
      outcome.setError(std::current_exception());
    }
    {
      std::lock_guard lock(forwarded->mutex);
      forwarded->outcome = std::move(outcome);
      if (!forwarded->awaiting) co_return;
    }
    if (forwarded->claimed.exchange(true)) co_return;
    forwarded->resumeAwaiter();
  }

  template <typename T>
  static QCoro::Task<T> awaitForwarded(std::shared_ptr<Forwarded<T>> forwarded,
                                       std::stop_token stop) {
    ForwardedAwaiter<T> awaiter(std::move(forwarded), std::move(stop));
    co_return co_await AwaitInPlace(awaiter);
  }

  std::stop_source stop_;
};

}  // namespace platform::async
