#pragma once

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string_view>

namespace platform::testing {

// How many times longer than on a plain build a test may wait: SAYL_TEST_TIMEOUT_FACTOR, which
// CTest sets from the build's factor (an instrumented build runs several times slower) and a
// user may raise for a slow machine; 1 where it is unset or no whole number of at least 1.
inline int timeoutFactor() {
  static const int factor = [] {
    const char* text = std::getenv("SAYL_TEST_TIMEOUT_FACTOR");
    if (text == nullptr) return 1;
    const std::string_view digits(text);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() && value >= 1 ? value : 1;
  }();
  return factor;
}

// How long a test waits for an event before it gives up. A test waits for the event itself,
// never for a guess at how long it takes: this limit lies far above anything a slow, busy
// machine needs, and only turns a hang into a failure that says what never came.
inline std::chrono::seconds eventLimit() { return std::chrono::seconds(120) * timeoutFactor(); }

// How long a test lets a wait that keeps `bound` hold the thread: the bound, and a fifth of a
// second for the rest of the turn of the event loop, grown by the factor for an instrumented build
// or a slow machine. Tight enough that a bound kept twice, or a read that waits without one,
// fails the check.
inline std::chrono::milliseconds heldAtMost(std::chrono::milliseconds bound) {
  return bound + std::chrono::milliseconds(200) * timeoutFactor();
}

}  // namespace platform::testing
