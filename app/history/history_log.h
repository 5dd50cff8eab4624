#pragma once

#include "platform/log/logger.h"

namespace sayl {

// The history store's log channel.
const platform::log::Logger& historyLog();

}  // namespace sayl
