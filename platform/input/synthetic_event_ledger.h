#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>

namespace platform::input {

// The key events this process posted and has not seen come back yet. On X11 our XTEST events
// and those of any other tool (xdotool, a remote-control program) come from the same device, so
// the listener recognises ours by this bookkeeping rather than by their device alone.
// Thread-safe: the keyboard records on the posting thread, the listener consumes on its own.
class SyntheticEventLedger {
 public:
  using Clock = std::chrono::steady_clock;

  // An event that never came back (the server dropped it) is forgotten after this long.
  static constexpr std::chrono::milliseconds kLifetime{2000};

  void record(std::uint32_t keyCode, bool down, Clock::time_point now = Clock::now());

  // Whether a key event just seen is one of ours; the matching record is used up.
  bool consume(std::uint32_t keyCode, bool down, Clock::time_point now = Clock::now());

 private:
  struct Entry {
    std::uint32_t keyCode;
    bool down;
    Clock::time_point postedAt;
  };

  void dropExpired(Clock::time_point now);

  std::mutex mutex_;
  std::deque<Entry> entries_;
};

}  // namespace platform::input
