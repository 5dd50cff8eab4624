#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/async/await_in_place.h"
#include "platform/async/outcome.h"
#include "platform/async/thread_event_queue.h"

namespace platform::async {

// The serial executor of an actor: a thread of its own, named after the actor, that runs jobs
// one at a time in the order they were submitted. The actor's public operations hop onto it with
// run() and come back to the caller's thread with the result. Destroying the executor lets the
// queued jobs finish, then joins its thread.
class SerialExecutor {
 public:
  explicit SerialExecutor(std::string label);
  SerialExecutor(const SerialExecutor&) = delete;
  SerialExecutor& operator=(const SerialExecutor&) = delete;
  ~SerialExecutor();

  const std::string& label() const { return label_; }

  // Whether the calling thread is the executor's.
  bool isCurrent() const;

  // Queues a job and returns at once. Jobs must not throw.
  void post(std::function<void()> job);

  // Queues `work` and resumes the awaiting coroutine on its own thread, through that thread's
  // event loop, with the work's result or exception. The work is queued when run() is called.
  template <typename F>
  QCoro::Task<std::remove_cvref_t<std::invoke_result_t<F&>>> run(F work) {
    RunAwaiter<F> job(*this, std::move(work));
    co_return co_await AwaitInPlace(job);
  }

 private:
  class Thread;

  template <typename F>
  class RunAwaiter {
    using Result = std::remove_cvref_t<std::invoke_result_t<F&>>;

   public:
    RunAwaiter(SerialExecutor& executor, F work) : executor_(executor), work_(std::move(work)) {}
    RunAwaiter(const RunAwaiter&) = delete;
    RunAwaiter& operator=(const RunAwaiter&) = delete;

    bool await_ready() const noexcept { return false; }

    // The awaiter lives in the suspended coroutine's frame until the job resumes it.
    void await_suspend(std::coroutine_handle<> awaiting) {
      executor_.post([this, awaiting, resumeOn = ThreadEventQueue::current()] {
        try {
          if constexpr (std::is_void_v<Result>) {
            std::invoke(work_);
            outcome_.setValue();
          } else {
            outcome_.setValue(std::invoke(work_));
          }
        } catch (...) {
          outcome_.setError(std::current_exception());
        }
        resumeOn->resume(awaiting);
      });
    }

    Result await_resume() { return std::move(outcome_).take(); }

   private:
    SerialExecutor& executor_;
    F work_;
    Outcome<Result> outcome_;
  };

  void finishWhenIdle();

  const std::string label_;
  std::unique_ptr<Thread> thread_;
  std::shared_ptr<ThreadEventQueue> jobs_;
};

}  // namespace platform::async
