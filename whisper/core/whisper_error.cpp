#include "whisper/core/whisper_error.h"

#include "whisper/core/logging.h"

namespace ferrowind {

std::string WhisperError::errorDescription() const {
  Logging::error(what());
  return what();
}

}  // namespace ferrowind
