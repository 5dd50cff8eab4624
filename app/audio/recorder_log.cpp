#include "app/audio/recorder_log.h"

#include <string>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {

const platform::log::Logger& recorderLog() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem),
                                            "AudioRecorder");
  return logger;
}

}  // namespace sayl
