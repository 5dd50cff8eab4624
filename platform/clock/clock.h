#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>

namespace platform::clock {

using Duration = std::chrono::nanoseconds;

// A point on one clock's time line. Instants of different clocks must not be compared.
struct Instant {
  Duration sinceOrigin{0};

  friend auto operator<=>(const Instant&, const Instant&) = default;
  friend Instant operator+(Instant at, Duration by) { return Instant{at.sinceOrigin + by}; }
  friend Instant operator-(Instant at, Duration by) { return Instant{at.sinceOrigin - by}; }
  friend Duration operator-(Instant a, Instant b) { return a.sinceOrigin - b.sinceOrigin; }
};

// `value` seconds as a duration of type D, or nothing when D's integer cannot hold it (a number
// that is not finite, or a date centuries away for a nanosecond clock): converting such a number
// is undefined, and a stored or received number may be anything.
template <typename D>
std::optional<D> durationFromSeconds(double value) {
  using Rep = typename D::rep;
  static_assert(std::numeric_limits<Rep>::is_integer && std::numeric_limits<Rep>::is_signed);
  const double ticks =
      std::chrono::duration<double, typename D::period>(std::chrono::duration<double>(value))
          .count();
  // The largest integer rounds up to 2^digits as a double, an exact power of two.
  const double limit = static_cast<double>(std::numeric_limits<Rep>::max());
  if (!(ticks >= -limit && ticks < limit)) return std::nullopt;
  return D(static_cast<Rep>(ticks));
}

// Seconds as a double, the unit the services reason in. Beyond the clock's range the duration
// saturates at its ends; a NaN is no time at all.
inline Duration seconds(double value) {
  if (const auto held = durationFromSeconds<Duration>(value)) return *held;
  if (value != value) return Duration::zero();
  return value > 0 ? Duration::max() : Duration::min();
}
inline double toSeconds(Duration value) { return std::chrono::duration<double>(value).count(); }

// A pending callback of a clock. Destroying or cancelling it guarantees that the callback
// will not start afterwards; when it is already running on another thread, cancel() waits for
// it to finish (unless called from inside the callback itself).
class Alarm {
 public:
  virtual ~Alarm() = default;
  virtual void cancel() = 0;
};

// Limits and watchdogs run on an injected clock, never on the wall clock, so tests drive them in
// virtual time. A continuous clock counts time while the computer sleeps (CLOCK_BOOTTIME); a
// suspending clock stops while it sleeps (CLOCK_MONOTONIC).
class Clock {
 public:
  virtual ~Clock() = default;

  virtual Instant now() const = 0;

  // Calls `fire` once, at or after `deadline`, on a thread of the clock's choosing (the
  // clock's own timer thread for the system clocks; the thread that advances a virtual clock).
  // A deadline already passed fires as soon as possible, never inside this call.
  virtual std::unique_ptr<Alarm> alarmAt(Instant deadline, std::function<void()> fire) = 0;

  // Blocks the calling thread until `deadline`. Returns false when `stop` was requested first.
  bool sleepUntil(Instant deadline, std::stop_token stop = {});
  bool sleepFor(Duration duration, std::stop_token stop = {}) {
    return sleepUntil(now() + duration, std::move(stop));
  }
};

enum class ClockKind { continuous, suspending };

// The process's real clocks. Each lives for the whole process.
Clock& continuousClock();
Clock& suspendingClock();

}  // namespace platform::clock
