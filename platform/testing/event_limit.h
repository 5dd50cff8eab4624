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

// How long a test lets a wait that keeps `bound` hold the thread: the bound, and several seconds
// for a machine with two or three times more work than processors, grown by the factor. Waiting
// without a bound (a toolkit's blocking conversion of each type, a round trip to a server that
// does not answer) holds it 15 s and more on the hung and huge owners the tests start, so the
// check still tells a bound from none.
inline std::chrono::milliseconds heldAtMost(std::chrono::milliseconds bound) {
  return bound + std::chrono::seconds(5) * timeoutFactor();
}

}  // namespace platform::testing
