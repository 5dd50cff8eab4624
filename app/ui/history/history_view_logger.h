#pragma once

#include "platform/log/logger.h"

namespace sayl {

// The history views' log channel.
const platform::log::Logger& historyViewLogger();

}  // namespace sayl
