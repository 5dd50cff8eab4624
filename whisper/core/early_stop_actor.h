#pragma once

#include <map>
#include <mutex>
#include <optional>

#include "platform/uuid/uuid.h"

namespace ferrowind {

// The early-stop flag of each live decoding window: a caller's progress callback raises it on
// one thread while the decoder reads it on another.
class EarlyStopActor {
 public:
  void set(bool shouldStop, const platform::Uuid& window);
  // Raises the flag only while the window still has one: a stop asked for after its window
  // ended finds nothing, and leaves no flag behind that nobody would remove.
  void stopIfLive(const platform::Uuid& window);
  // False for a window without a flag.
  bool get(const platform::Uuid& window) const;
  // The flag the window held, or none.
  std::optional<bool> remove(const platform::Uuid& window);

 private:
  mutable std::mutex mutex_;
  std::map<platform::Uuid, bool> shouldStop_;
};

}  // namespace ferrowind
