#pragma once

#include <cstdint>
#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class PocketTTSErrorKind { downloadFailed, corruptedModel, modelNotFound, processingFailed };

// The one error every PocketTTS operation throws; the message is the caller's verbatim.
class PocketTTSError : public platform::KindedError<PocketTTSErrorKind> {
 public:
  using KindedError::KindedError;

  static PocketTTSError downloadFailed(const std::string& message);
  static PocketTTSError corruptedModel(const std::string& message);
  static PocketTTSError modelNotFound(const std::string& message);
  static PocketTTSError processingFailed(const std::string& message);
};

}  // namespace corvane
