#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "platform/async/detached_task.h"
#include "platform/async/one_shot.h"
#include "platform/async/outcome.h"
#include "platform/async/sleep.h"
#include "platform/clock/clock.h"
#include "platform/error/error.h"

namespace sayl {

// Starts `operation` as its own task whose value is the operation's outcome, value or error, so
// that racing it against a limit never fails and the loser can still be read later.
template <typename Operation, typename T = typename std::invoke_result_t<Operation&>::value_type>
platform::async::DetachedTask<platform::async::Outcome<T>> startCarryingErrors(
    Operation operation) {
  using platform::async::Outcome;
  return platform::async::DetachedTask<Outcome<T>>::start(
      [operation = std::move(operation)]() mutable -> QCoro::Task<Outcome<T>> {
        Outcome<T> outcome;
        try {
          if constexpr (std::is_void_v<T>) {
            co_await operation();
            outcome.setValue();
          } else {
            outcome.setValue(co_await operation());
          }
        } catch (...) {
          outcome.setError(std::current_exception());
        }
        co_return outcome;
      });
}

// Waits for `task` at most `timeout` on `clock` and answers its value, or nothing when the limit
// came first. The limit runs on the clock handed in; the coordinator hands in the suspending
// clock so that a limit does not run out while the computer sleeps.
//
// The task is never cancelled: when the limit wins it runs on, and whoever holds it may still
// read its value. It should carry its errors in its value (startCarryingErrors); an error it
// throws all the same reaches the caller rather than being lost.
//
// Asking `stop` to stop ends the wait at once with platform::CancellationError. A cancelled
// caller is not a time-out: taking it for one would report a wedged recorder and ask for its
// recovery, which can relaunch the application.
template <typename T>
requires(!std::is_void_v<T>) QCoro::Task<std::optional<T>> awaitWithTimeout(
    platform::async::DetachedTask<T> task, platform::clock::Duration timeout,
    platform::clock::Clock& clock, std::stop_token stop = {}) {
  using platform::async::DetachedTask;
  // Whichever arrives first fills this; later arrivals are dropped.
  platform::async::OneShot<std::optional<T>> first;

  DetachedTask<void>::start([task, first]() mutable -> QCoro::Task<void> {
    try {
      first.trySet(co_await task.value());
    } catch (...) {
      first.tryFail(std::current_exception());
    }
  });
  auto timer = DetachedTask<void>::start(
      [timeout, &clock, first](std::stop_token cancelled) mutable -> QCoro::Task<void> {
        try {
          co_await platform::async::sleepFor(clock, timeout, cancelled);
        } catch (const platform::CancellationError&) {
          co_return;
        }
        first.trySet(std::nullopt);
      });
  std::optional<T> answer;
  std::exception_ptr failure;
  try {
    answer = co_await first.value(std::move(stop));
  } catch (...) {
    failure = std::current_exception();
  }
  timer.cancel();
  if (failure) std::rethrow_exception(failure);
  co_return answer;
}

// As above for work without a value: answers true when the limit passed before `task` ended,
// false when it ended first. The same rules hold: the task runs on past the limit, an error it
// throws reaches the caller, and a stop request ends the wait with platform::CancellationError.
inline QCoro::Task<bool> awaitWithTimeout(platform::async::DetachedTask<void> task,
                                          platform::clock::Duration timeout,
                                          platform::clock::Clock& clock,
                                          std::stop_token stop = {}) {
  // The wait needs a value to carry; the work's own end is all there is to tell.
  auto ended = platform::async::DetachedTask<bool>::start([task]() -> QCoro::Task<bool> {
    co_await task.value();
    co_return true;
  });
  const std::optional<bool> answer =
      co_await awaitWithTimeout(ended, timeout, clock, std::move(stop));
  co_return !answer.has_value();
}

}  // namespace sayl
