#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/testing/event_limit.h"

// Waiting for events in GoogleTest tests, without Qt: each wait ends with its event or, at
// eventLimit, with a failure that says what never came.
namespace platform::testing {

// The failure of a wait that reached the limit.
inline ::testing::AssertionResult neverCame(std::string_view what) {
  return ::testing::AssertionFailure()
         << "gave up after " << eventLimit().count() << " s waiting for " << what;
}

// Thrown where a helper hands back a value and so cannot fail the test by returning; GoogleTest
// reports it as the test's failure, with what never came.
class EventNeverCame : public std::runtime_error {
 public:
  explicit EventNeverCame(const ::testing::AssertionResult& failure)
      : std::runtime_error(failure.message()) {}
};

// Throws EventNeverCame when a wait failed.
inline void requireEvent(const ::testing::AssertionResult& wait) {
  if (!wait) throw EventNeverCame(wait);
}

// Waits on `changed`, with `lock` held, until `condition` holds.
template <typename Lock, typename Condition>
[[nodiscard]] ::testing::AssertionResult awaitCondition(std::condition_variable& changed,
                                                        Lock& lock, Condition condition,
                                                        std::string_view what) {
  if (changed.wait_for(lock, eventLimit(), std::move(condition))) {
    return ::testing::AssertionSuccess();
  }
  return neverCame(what);
}

// Waits until `future` (a std::future or std::shared_future) holds its result.
template <typename Future>
[[nodiscard]] ::testing::AssertionResult awaitFuture(const Future& future, std::string_view what) {
  if (future.wait_for(eventLimit()) == std::future_status::ready) {
    return ::testing::AssertionSuccess();
  }
  return neverCame(what);
}

// Checks `condition` until it holds, for state another thread changes without telling anyone.
template <typename Condition>
[[nodiscard]] ::testing::AssertionResult pollUntil(Condition condition, std::string_view what) {
  const auto giveUp = std::chrono::steady_clock::now() + eventLimit();
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= giveUp) return neverCame(what);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ::testing::AssertionSuccess();
}

}  // namespace platform::testing
