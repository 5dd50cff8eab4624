#pragma once

#include <string>

#include "platform/error/error.h"

namespace sayl {

enum class ModelManagerErrorKind { downloadFailed, modelNotFound, downloadStalled };

// What the model manager's downloads and deletions throw; what() is shown to the user, but for a
// stall, whose words name the hub asked (download_failure_message).
class ModelManagerError : public platform::KindedError<ModelManagerErrorKind> {
 public:
  static ModelManagerError downloadFailed(const std::string& message);
  static ModelManagerError modelNotFound();
  // No data came from `hub` (as modelHubName names it) for `seconds`, so the download was
  // stopped: what the attempts' watchdog says in place of its cancellation.
  static ModelManagerError downloadStalled(const std::string& hub, double seconds);

  // The message of a `downloadFailed` error, without the "Download failed: " prefix.
  const std::string& message() const { return message_; }

 private:
  ModelManagerError(ModelManagerErrorKind kind, const std::string& description,
                    std::string message);

  std::string message_;
};

inline constexpr const char* anotherDownloadRunningMessage = "Another model is still downloading";
inline constexpr const char* cohereNeedsMoreMemoryMessage =
    "The Max model needs a device with more memory. Choose a Pro model instead on this device.";
inline constexpr const char* whisperBuildUnsupportedMessage =
    "Ferrowind doesn't support this Whisper build on this computer. Choose All Languages instead.";
inline constexpr const char* downloadIncompleteMessage =
    "The download finished incomplete \u2014 please try again";

}  // namespace sayl
