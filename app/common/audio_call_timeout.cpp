#include "app/common/audio_call_timeout.h"

#include <chrono>
#include <cstdint>

#include "app/common/recorder_recovery.h"
#include "platform/log/logger.h"

namespace sayl {

void AudioCallWatchdog::logDidNotReturn(std::string_view label) const {
  const std::int64_t wholeSeconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  logger.error("%{public}s did not return within %llds", label, wholeSeconds);
}

void AudioCallWatchdog::requestRecovery(std::string_view label) const {
  recovery.recoverUnresponsiveRecorder("audio-call-timeout-" + std::string(label));
}

}  // namespace sayl
