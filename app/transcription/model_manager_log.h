#pragma once

namespace platform::log {
class Logger;
}

namespace sayl {

// The model manager's log: the application's subsystem, category "ModelManager".
const platform::log::Logger& modelManagerLog();

}  // namespace sayl
