#include "app/ui/settings/general/general_settings_log.h"

#include <string>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {

const platform::log::Logger& generalSettingsLog() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem),
                                            "GeneralSettings");
  return logger;
}

}  // namespace sayl
