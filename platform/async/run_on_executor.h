#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <type_traits>
#include <utility>

#include "platform/async/detached_task.h"
#include "platform/async/one_shot.h"
#include "platform/async/serial_executor.h"

namespace platform::async {

// Runs an operation that may suspend (`body` gives a QCoro::Task<T>) on `executor` from its start
// to its end, and hands its result or error back to whoever awaits the returned task, on their
// own thread. While it is suspended, other work of the executor runs: the shape of an actor's
// operation.
//
// A plain function that hands back the task: a coroutine here would await a temporary holding the
// body, which g++ 12 destroys twice.
template <typename T, typename Body>
QCoro::Task<T> runOnExecutor(SerialExecutor& executor, Body body) {
  OneShot<T> result;
  executor.post([body = std::move(body), result]() mutable {
    DetachedTask<void>::start([body = std::move(body), result]() mutable -> QCoro::Task<void> {
      try {
        if constexpr (std::is_void_v<T>) {
          co_await body();
          result.trySet();
        } else {
          result.trySet(co_await body());
        }
      } catch (...) {
        result.tryFail(std::current_exception());
      }
    });
  });
  return result.value();
}

}  // namespace platform::async
