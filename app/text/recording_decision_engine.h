#pragma once

#include <optional>

#include "app/settings/hot_key.h"
#include "platform/clock/clock.h"

namespace sayl {

// Whether a hold recording that just stopped lasted long enough to process. A hot key with a
// key always counts; a modifier alone is pressed by accident often enough that a short press
// must not turn into a dictation.
struct RecordingDecisionEngine {
  struct Context {
    HotKey hotkey;
    double minimumKeyTime = 0.2;  // seconds
    std::optional<platform::clock::Instant> recordingStartTime;
    platform::clock::Instant currentTime;

    friend bool operator==(const Context&, const Context&) = default;
  };

  static bool shouldKeep(const Context& context);
};

}  // namespace sayl
