#pragma once

#include <string>

#include "platform/error/error.h"

namespace sayl {

// Thrown when the application asks for a speech engine this build does not include; the text
// names the engine, e.g. "The Whisper engine is not available in this build".
class SpeechEngineUnavailableError : public platform::Error {
 public:
  // Logs the refusal at error level before it is thrown.
  static SpeechEngineUnavailableError named(const std::string& engine);

 private:
  explicit SpeechEngineUnavailableError(const std::string& description);
};

}  // namespace sayl
