#pragma once

#include <QCoro/QCoroTask>

#include <concepts>
#include <exception>
#include <functional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "platform/async/one_shot.h"

namespace platform::async {

// Work that makes a task of T, optionally observing the task's stop token.
template <typename F, typename T>
concept TaskWork = requires(F& work, std::stop_token stop) {
  { std::invoke(work, stop) } -> std::same_as<QCoro::Task<T>>;
}
|| requires(F& work) {
  { std::invoke(work) } -> std::same_as<QCoro::Task<T>>;
};

// An unstructured task whose handle its owner keeps: started once, it runs to its end on the
// thread that started it (the main thread, for the application's services) whether or not anyone
// still holds a handle or awaits it. Only cancel() stops it, by asking its stop token to stop; the
// work decides how to end then.
//
// start() runs the work at once, up to its first suspension, like any QCoro::Task: a task whose
// work completes without suspending is finished when start() returns. The work is kept (with its
// lambda captures) until its coroutine ends. Handles are cheap to copy and share the task. T is
// void or copyable: every awaiter gets its own copy of the value.
//
// This relies on QCoro 0.8's Task: dropping a Task whose coroutine is still suspended leaves the
// coroutine running, and its frame frees itself when it ends. QCoro resumes a Task's awaiters from
// inside the finishing coroutine; value() instead resumes each awaiter through its own thread's
// event loop.
template <typename T>
class DetachedTask {
 public:
  template <TaskWork<T> F>
  static DetachedTask start(F work) {
    DetachedTask task;
    run(std::move(work), task.stop_.get_token(), task.result_);
    return task;
  }

  // The task's value (a copy) or its exception, for any number of awaiters, before or after the
  // task finished.
  QCoro::Task<T> value() const { return result_.value(); }

  bool isFinished() const { return result_.isSet(); }
  bool isCancelled() const { return stop_.stop_requested(); }
  void cancel() { stop_.request_stop(); }

 private:
  DetachedTask() = default;

  template <typename F>
  static QCoro::Task<void> run(F work, std::stop_token stop, OneShot<T> result) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await begin(work, std::move(stop));
        result.trySet();
      } else {
        T value = co_await begin(work, std::move(stop));
        result.trySet(std::move(value));
      }
    } catch (...) {
      result.tryFail(std::current_exception());
    }
  }

  template <typename F>
  static QCoro::Task<T> begin(F& work, std::stop_token stop) {
    if constexpr (std::is_invocable_v<F&, std::stop_token>) {
      return std::invoke(work, std::move(stop));
    } else {
      return std::invoke(work);
    }
  }

  std::stop_source stop_;
  OneShot<T> result_;
};

}  // namespace platform::async
