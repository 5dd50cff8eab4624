#include "app/recording/recording_controller_log.h"

#include <string>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {

const platform::log::Logger& recordingControllerLog() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem),
                                            "RecordingController");
  return logger;
}

}  // namespace sayl
