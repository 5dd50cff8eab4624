#pragma once

namespace platform::log {
class Logger;
}

namespace sayl {

// The recording controller's "RecordingController" logger.
const platform::log::Logger& recordingControllerLog();

}  // namespace sayl
