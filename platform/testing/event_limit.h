#pragma once

#include <chrono>

namespace platform::testing {

// How long a test waits for an event before it gives up. A test waits for the event itself,
// never for a guess at how long it takes: this limit lies far above anything a slow, busy
// machine needs, and only turns a hang into a failure that says what never came.
inline constexpr std::chrono::seconds eventLimit{120};

}  // namespace platform::testing
