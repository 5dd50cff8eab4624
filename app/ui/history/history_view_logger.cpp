#include "app/ui/history/history_view_logger.h"

#include <string>

#include "platform/log/app_subsystem.h"

namespace sayl {

const platform::log::Logger& historyViewLogger() {
  static const platform::log::Logger instance(std::string(platform::log::kAppSubsystem),
                                              "HistoryView");
  return instance;
}

}  // namespace sayl
