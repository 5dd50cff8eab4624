#include "whisper/core/early_stop_actor.h"

namespace ferrowind {

void EarlyStopActor::set(bool shouldStop, const platform::Uuid& window) {
  const std::lock_guard lock(mutex_);
  shouldStop_[window] = shouldStop;
}

void EarlyStopActor::stopIfLive(const platform::Uuid& window) {
  const std::lock_guard lock(mutex_);
  const auto found = shouldStop_.find(window);
  if (found != shouldStop_.end()) found->second = true;
}

bool EarlyStopActor::get(const platform::Uuid& window) const {
  const std::lock_guard lock(mutex_);
  const auto found = shouldStop_.find(window);
  return found != shouldStop_.end() && found->second;
}

std::optional<bool> EarlyStopActor::remove(const platform::Uuid& window) {
  const std::lock_guard lock(mutex_);
  const auto found = shouldStop_.find(window);
  if (found == shouldStop_.end()) return std::nullopt;
  const bool flag = found->second;
  shouldStop_.erase(found);
  return flag;
}

}  // namespace ferrowind
