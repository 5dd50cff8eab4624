#pragma once

#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class LSEENDErrorKind {
  initializationFailed,
  inferenceFailed,
  invalidInputSize,
  notInitialized
};

// The LS-EEND diarizer's error: the message is the whole description.
class LSEENDError : public platform::KindedError<LSEENDErrorKind> {
 public:
  LSEENDError(LSEENDErrorKind kind, const std::string& message);

  static LSEENDError initializationFailed(const std::string& message);
  static LSEENDError inferenceFailed(const std::string& message);
  static LSEENDError invalidInputSize(const std::string& message);
  static LSEENDError notInitialized();
};

}  // namespace corvane
