#pragma once

namespace platform::log {
class Logger;
}

namespace sayl {

// The General settings page's log category.
const platform::log::Logger& generalSettingsLog();

}  // namespace sayl
