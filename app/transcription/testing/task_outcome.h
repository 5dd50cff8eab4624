#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/async/outcome.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/testing/wait_until.h"

namespace sayl::testing {

// Starts `task` on the calling thread; the outcome fills in when it ends. Reading it after a
// throwing task is safe, unlike QCoro::waitFor, which never returns from one.
template <typename T>
std::shared_ptr<platform::async::Outcome<T>> startTask(QCoro::Task<T> task) {
  auto outcome = std::make_shared<platform::async::Outcome<T>>();
  [](QCoro::Task<T> task,
     std::shared_ptr<platform::async::Outcome<T>> outcome) -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        outcome->setValue();
      } else {
        outcome->setValue(co_await std::move(task));
      }
    } catch (...) {
      outcome->setError(std::current_exception());
    }
  }(std::move(task), outcome);
  return outcome;
}

// Runs `task` to its end, waiting for work it hands to other threads. A task that never ends
// fails the test with EventNeverCame, before anyone reads an outcome that is not there.
template <typename T>
platform::async::Outcome<T> finishTask(QCoro::Task<T> task) {
  auto outcome = startTask(std::move(task));
  platform::async::testing::settle();
  platform::testing::requireEvent(
      platform::testing::waitUntil([&] { return outcome->isSet(); }, "the task to end"));
  return std::move(*outcome);
}

}  // namespace sayl::testing
