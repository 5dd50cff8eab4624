#pragma once

namespace platform::log {
class Logger;
}

namespace sayl {

// The recorder's log: the application's subsystem, category "AudioRecorder".
const platform::log::Logger& recorderLog();

}  // namespace sayl
