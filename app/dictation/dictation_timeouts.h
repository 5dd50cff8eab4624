#pragma once

#include "platform/clock/clock.h"

namespace sayl {

// The coordinator's time limits, fixed at start-up.
struct DictationTimeouts {
  // Processing one dictation.
  platform::clock::Duration processing{};
  // One call into the recorder (a start or a stop).
  platform::clock::Duration audioCall{};
  // The allowance for a model load, added to processing limits where a load may be needed.
  platform::clock::Duration modelLoad{};
};

}  // namespace sayl
