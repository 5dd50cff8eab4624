#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/async/outcome.h"
#include "platform/async/thread_event_queue.h"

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

 private:
  struct Waiter {
    std::coroutine_handle<> awaiting;
    std::shared_ptr<ThreadEventQueue> resumeOn;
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
      state_.waiters.push_back(Waiter{awaiting, std::move(resumeOn)});
      return true;
    }

    T await_resume() const {
      std::lock_guard lock(state_.mutex);
      return state_.outcome.get();
    }

   private:
    State& state_;
  };

  // A free coroutine that owns the state, so the handle it came from may go away meanwhile.
  static QCoro::Task<T> awaitValue(std::shared_ptr<State> state) {
    co_return co_await Awaiter(*state);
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
    for (const auto& waiter : waiters) waiter.resumeOn->resume(waiter.awaiting);
    return true;
  }

  std::shared_ptr<State> state_;
};

}  // namespace platform::async
