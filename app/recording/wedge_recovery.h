#pragma once

#include <string>

namespace sayl {

// What the recording controller hands a capture it cannot bring back: the application's audio
// connection is wedged, and only a fresh process clears it. Main thread.
class WedgeRecovery {
 public:
  virtual ~WedgeRecovery() = default;

  // `reason` is a short machine-readable cause ("audio-input-unavailable-after-wake"),
  // `diagnostics` a free-form description of the capture state for the recovery log.
  virtual void recoverFromWedge(const std::string& reason, const std::string& diagnostics) = 0;
};

}  // namespace sayl
