#pragma once

#include <string>

namespace sayl {

// The recording controller's recovery of a recorder that stopped answering, as the coordinator's
// audio-call watchdog asks for it. Main thread.
class RecorderRecovery {
 public:
  virtual ~RecorderRecovery() = default;

  // `reason` names the call that hung, for the log and the relaunch recovery.
  virtual void recoverUnresponsiveRecorder(const std::string& reason) = 0;
};

}  // namespace sayl
