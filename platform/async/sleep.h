#pragma once

#include <QCoro/QCoroTask>

#include <stop_token>

#include "platform/clock/clock.h"

namespace platform::async {

// Cancellation is explicit and cooperative: an operation that can be cancelled takes a
// std::stop_token, and whoever holds the matching std::stop_source asks it to stop. Sleeps and
// awaited calls observe the token and end with platform::CancellationError; work that ignores it
// runs on. The standard token is our one cancellation token because the engines, which must not
// see Qt, already take it for their long operations, so the same token crosses every layer.

// Suspends the calling coroutine until `deadline` on `clock` without blocking its thread, and
// resumes it on that thread through its Qt event loop when the clock's alarm fires. A deadline
// already passed returns at once. Throws platform::CancellationError when `stop` is requested
// first (at once when it already is), and the clock's alarm is removed then.
QCoro::Task<void> sleepUntil(clock::Clock& clock, clock::Instant deadline,
                             std::stop_token stop = {});

// As sleepUntil, with the deadline `duration` after the clock's current instant.
QCoro::Task<void> sleepFor(clock::Clock& clock, clock::Duration duration,
                           std::stop_token stop = {});

// As sleepFor, for a coroutine that touches its owner once it wakes, with `stop` requested by the
// owner's destructor: true when the whole duration passed and the stop is still not requested as
// the coroutine goes on; false when it came first, and false too when it came after the alarm had
// fired, whose resumption was already on its way then. False means the owner may be gone: the
// caller ends without touching it.
QCoro::Task<bool> sleepUnlessStopped(clock::Clock& clock, clock::Duration duration,
                                     std::stop_token stop);

}  // namespace platform::async
