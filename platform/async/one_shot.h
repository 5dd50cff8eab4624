#pragma once

#include <QCoro/QCoroTask>

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/async/await_in_place.h"
#include "platform/async/outcome.h"
#include "platform/async/thread_event_queue.h"
#include "platform/error/error.h"

namespace platform::async {

// Arguments that make a T: none for T = void.
template <typename T, typename... Args>
concept ValueOf =
    (std::is_void_v<T> && sizeof...(Args) == 0) || std::is_constructible_v<T, Args...>;

// A value (or an error) that arrives once, awaited by any number of coroutines, before or after it
// arrives. The first trySet or tryFail wins; later ones are dropped, so racing producers need no
// coordination of their own. Copies share the same slot. Thread-safe: each waiting coroutine is
// resumed on the thread it awaited on, through that thread's event loop, never from inside the
// producer's call.
template <typename T>
class OneShot {
  static_assert(std::is_void_v<T> || std::is_copy_constructible_v<T>,
                "every awaiter gets its own copy of the value");

 public:
  OneShot() : state_(std::make_shared<State>()) {}

  // Sets the value (no arguments for T = void); false when the slot was already filled.
  template <typename... Args>
  bool trySet(Args&&... args) requires ValueOf<T, Args...> {
    return fill([&](Outcome<T>& outcome) { outcome.setValue(std::forward<Args>(args)...); });
  }

  bool tryFail(std::exception_ptr error) {
    return fill([&](Outcome<T>& outcome) { outcome.setError(std::move(error)); });
  }

  bool isSet() const {
    std::lock_guard lock(state_->mutex);
    return state_->outcome.isSet();
  }

  // A copy of the value, or the error rethrown.
  QCoro::Task<T> value() const { return awaitValue(state_); }

  // As value(), unless `stop` is requested first: then it throws platform::CancellationError, and
  // a value that comes later is not delivered to this awaiter. The stop is the awaiter's owner
  // ending (see Lifetime): requested on the awaiter's own thread, it resumes the awaiter at once,
  // inside the request, so the owner sees its waits unwind while every member it has still
  // exists; a resumption already queued then does nothing. From another thread it comes back
  // through the awaiter's event loop.
  QCoro::Task<T> value(std::stop_token stop) const {
    return awaitValueUnlessStopped(state_, std::move(stop));
  }

 private:
  struct Waiter {
    std::coroutine_handle<> awaiting;
    std::shared_ptr<ThreadEventQueue> resumeOn;
    // Shared with a stop that may resume the awaiter first; whoever sets it resumes.
    std::shared_ptr<std::atomic<bool>> claimed;

    void resume() const {
      if (!claimed) {
        resumeOn->resume(awaiting);
        return;
      }
      resumeOn->post([awaiting = awaiting, claimed = claimed] {
        if (!claimed->exchange(true)) awaiting.resume();
      });
    }
  };

  struct State {
    std::mutex mutex;
    Outcome<T> outcome;
    std::vector<Waiter> waiters;
  };

  class Awaiter {
   public:
    explicit Awaiter(State& state) : state_(state) {}

    bool await_ready() const {
      std::lock_guard lock(state_.mutex);
      return state_.outcome.isSet();
    }

    bool await_suspend(std::coroutine_handle<> awaiting) {
      auto resumeOn = ThreadEventQueue::current();
      std::lock_guard lock(state_.mutex);
      if (state_.outcome.isSet()) return false;
      state_.waiters.push_back(Waiter{awaiting, std::move(resumeOn), nullptr});
      return true;
    }

    T await_resume() const {
      std::lock_guard lock(state_.mutex);
      return state_.outcome.get();
    }

   private:
    State& state_;
  };

  // Waits for the outcome or the stop, whichever comes first. The awaiter lives in the suspended
  // coroutine's frame; the stop callback points into it and is torn down before it goes.
  class StoppableAwaiter {
   public:
    StoppableAwaiter(State& state, std::stop_token stop) : state_(state), stop_(std::move(stop)) {}
    StoppableAwaiter(const StoppableAwaiter&) = delete;
    StoppableAwaiter& operator=(const StoppableAwaiter&) = delete;

    bool await_ready() {
      if (stop_.stop_requested()) {
        cancelled_ = true;
        return true;
      }
      std::lock_guard lock(state_.mutex);
      return state_.outcome.isSet();
    }

    bool await_suspend(std::coroutine_handle<> awaiting) {
      awaiting_ = awaiting;
      resumeOn_ = ThreadEventQueue::current();
      {
        std::lock_guard lock(state_.mutex);
        if (state_.outcome.isSet()) return false;
        state_.waiters.push_back(Waiter{awaiting, resumeOn_, claimed_});
      }
      // A stop requested meanwhile runs the callback right here: it only marks the wait.
      suspending_ = true;
      onStop_.emplace(stop_, OnStop{this});
      suspending_ = false;
      return !stoppedWhileSuspending_;
    }

    T await_resume() {
      onStop_.reset();
      if (cancelled_) throw CancellationError();
      std::lock_guard lock(state_.mutex);
      return state_.outcome.get();
    }

   private:
    struct OnStop {
      StoppableAwaiter* self;
      void operator()() const noexcept { self->stopRequested(); }
    };

    void stopRequested() {
      if (claimed_->exchange(true)) return;
      cancelled_ = true;
      {
        std::lock_guard lock(state_.mutex);
        std::erase_if(state_.waiters,
                      [this](const Waiter& waiter) { return waiter.awaiting == awaiting_; });
      }
      if (resumeOn_ != ThreadEventQueue::current()) {
        resumeOn_->resume(awaiting_);
      } else if (suspending_) {
        stoppedWhileSuspending_ = true;
      } else {
        // Last: the coroutine may end, and this awaiter with it.
        awaiting_.resume();
      }
    }

    State& state_;
    const std::stop_token stop_;
    std::coroutine_handle<> awaiting_;
    std::shared_ptr<ThreadEventQueue> resumeOn_;
    const std::shared_ptr<std::atomic<bool>> claimed_ = std::make_shared<std::atomic<bool>>(false);
    std::optional<std::stop_callback<OnStop>> onStop_;
    bool cancelled_ = false;
    bool suspending_ = false;
    bool stoppedWhileSuspending_ = false;
  };

  // A free coroutine that owns the state, so the handle it came from may go away meanwhile.
  static QCoro::Task<T> awaitValue(std::shared_ptr<State> state) {
    co_return co_await Awaiter(*state);
  }

  static QCoro::Task<T> awaitValueUnlessStopped(std::shared_ptr<State> state,
                                                std::stop_token stop) {
    StoppableAwaiter awaiter(*state, std::move(stop));
    co_return co_await AwaitInPlace(awaiter);
  }

  template <typename Fill>
  bool fill(Fill&& setOutcome) {
    std::vector<Waiter> waiters;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->outcome.isSet()) return false;
      setOutcome(state_->outcome);
      waiters = std::move(state_->waiters);
    }
    for (const auto& waiter : waiters) waiter.resume();
    return true;
  }

  std::shared_ptr<State> state_;
};

}  // namespace platform::async
