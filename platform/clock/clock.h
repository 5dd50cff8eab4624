#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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

// Seconds as a double, the unit the services reason in.
inline Duration seconds(double value) {
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(value));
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
