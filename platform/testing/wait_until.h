#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <future>
#include <string_view>
#include <thread>

#include "platform/testing/event_wait.h"

namespace platform::testing {

// Runs the calling thread's Qt event loop until `condition` holds; for tests waiting on another
// process, a listener thread or the kernel's file watches. Gives up only at eventLimit, with a
// failure that names `what`:
//
//   ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }, "the settings to change"));
template <typename Condition>
[[nodiscard]] ::testing::AssertionResult waitUntil(Condition condition,
                                                   std::string_view what = "the condition") {
  const auto giveUp = std::chrono::steady_clock::now() + eventLimit();
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= giveUp) return neverCame(what);
    if (QCoreApplication::instance() != nullptr) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return ::testing::AssertionSuccess();
}

// Runs the calling thread's Qt event loop until `future` (a std::future or std::shared_future)
// holds its result, for work on another thread that needs this thread's events served meanwhile
// (a clipboard this process owns, the application under test). Gives up only at eventLimit.
template <typename Future>
[[nodiscard]] ::testing::AssertionResult waitForFuture(const Future& future,
                                                       std::string_view what) {
  // Asking with no time to wait only looks: the result's arrival is the event.
  return waitUntil(
      [&] { return future.wait_for(std::chrono::seconds::zero()) == std::future_status::ready; },
      what);
}

// Runs the event loop for `window`: for a check that something does not happen where no later
// event marks the moment it would have, or to pace a virtual clock against real work on other
// threads. Never a wait for something to happen: a slow machine can make such a check miss a
// fault, never fail a sound program.
inline void letEventsRunFor(std::chrono::milliseconds window) {
  const auto end = std::chrono::steady_clock::now() + window;
  while (std::chrono::steady_clock::now() < end) {
    if (QCoreApplication::instance() != nullptr) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace platform::testing
