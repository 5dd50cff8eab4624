#include "app/transcription/live_partial_probe.h"

#include <cstdlib>
#include <limits>

#include "app/text/segment_joiner.h"

namespace sayl {

std::string LivePartialProbe::record(std::string_view text) {
  const std::lock_guard guard(lock_);
  // Unreachable at one report per decoded window; a wrapped count would hide arriving text.
  if (count_ == std::numeric_limits<std::uint64_t>::max()) std::abort();
  ++count_;
  session_ = text;
  return joinSegments(committed_, session_, true);
}

void LivePartialProbe::commitSession() {
  const std::lock_guard guard(lock_);
  committed_ = joinSegments(committed_, session_, false);
  session_.clear();
}

std::uint64_t LivePartialProbe::count() const {
  const std::lock_guard guard(lock_);
  return count_;
}

LivePartialProbe::Snapshot LivePartialProbe::snapshot() const {
  const std::lock_guard guard(lock_);
  return {count_, joinSegments(committed_, session_, true)};
}

std::string LivePartialProbe::joinedWithCommitted(std::string_view finalText) const {
  const std::lock_guard guard(lock_);
  return joinSegments(committed_, finalText, false);
}

}  // namespace sayl
