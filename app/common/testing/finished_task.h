#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "app/common/dictation_error.h"
#include "platform/async/detached_task.h"
#include "platform/async/outcome.h"
#include "platform/async/testing/virtual_time.h"

namespace sayl::testing {

// What a finished task ended with, read inside a coroutine: QCoro::waitFor never returns from a
// task that throws, which would hang a failing test instead of failing it.
template <typename T>
platform::async::Outcome<T> outcomeOf(const platform::async::DetachedTask<T>& task) {
  platform::async::Outcome<T> outcome;
  [](platform::async::DetachedTask<T> task,
     platform::async::Outcome<T>& outcome) -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await task.value();
        outcome.setValue();
      } else {
        outcome.setValue(co_await task.value());
      }
    } catch (...) {
      outcome.setError(std::current_exception());
    }
  }(task, outcome);
  platform::async::testing::settle();
  return outcome;
}

// The error a finished task ended with; none when it has not finished or it succeeded.
template <typename T>
std::exception_ptr errorOf(const platform::async::DetachedTask<T>& task) {
  const auto outcome = outcomeOf(task);
  if (!outcome.isSet()) return nullptr;
  try {
    outcome.get();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// The value of a finished task; none when it has not finished or it failed.
template <typename T>
std::optional<T> valueOf(const platform::async::DetachedTask<T>& task) {
  auto outcome = outcomeOf(task);
  if (!outcome.isSet()) return std::nullopt;
  try {
    return std::move(outcome).take();
  } catch (...) {
    return std::nullopt;
  }
}

// The text of an error, as its `what()` gives it; empty for none or an error that is no
// std::exception.
inline std::string descriptionOf(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return {};
}

template <typename Error, typename T>
bool endedWith(const platform::async::DetachedTask<T>& task) {
  const auto error = errorOf(task);
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const Error&) {
    return true;
  } catch (...) {
  }
  return false;
}

template <typename T>
std::optional<DictationError> dictationErrorOf(const platform::async::DetachedTask<T>& task) {
  const auto error = errorOf(task);
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const DictationError& dictationError) {
    return dictationError;
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace sayl::testing
