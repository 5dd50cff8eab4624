#include "app/history/history_log.h"

#include <string>

#include "platform/log/app_subsystem.h"

namespace sayl {

const platform::log::Logger& historyLog() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem), "History");
  return logger;
}

}  // namespace sayl
