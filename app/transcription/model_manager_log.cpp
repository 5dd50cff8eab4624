#include "app/transcription/model_manager_log.h"

#include <string>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {

const platform::log::Logger& modelManagerLog() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem),
                                            "ModelManager");
  return logger;
}

}  // namespace sayl
