#include "platform/input/synthetic_event_ledger.h"

#include <algorithm>

namespace platform::input {

void SyntheticEventLedger::record(std::uint32_t keyCode, bool down, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  dropExpired(now);
  entries_.push_back(Entry{keyCode, down, now});
}

bool SyntheticEventLedger::consume(std::uint32_t keyCode, bool down, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  dropExpired(now);
  // The oldest matching record: events come back in the order they were posted, though the
  // user's own keys may arrive in between.
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
    return entry.keyCode == keyCode && entry.down == down;
  });
  if (found == entries_.end()) return false;
  entries_.erase(found);
  return true;
}

void SyntheticEventLedger::dropExpired(Clock::time_point now) {
  while (!entries_.empty() && now - entries_.front().postedAt > kLifetime) entries_.pop_front();
}

}  // namespace platform::input
