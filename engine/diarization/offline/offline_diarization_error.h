#pragma once

#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class OfflineDiarizationErrorKind {
  modelNotLoaded,
  invalidConfiguration,
  invalidBatchSize,
  processingFailed,
  exportFailed,
  noSpeechDetected,
};

// The error of the whole offline diarization; its description is the case's prefix followed by
// the message.
class OfflineDiarizationError : public platform::KindedError<OfflineDiarizationErrorKind> {
 public:
  OfflineDiarizationError(OfflineDiarizationErrorKind kind, const std::string& message);

  static OfflineDiarizationError modelNotLoaded(const std::string& message) {
    return {OfflineDiarizationErrorKind::modelNotLoaded, message};
  }
  static OfflineDiarizationError invalidConfiguration(const std::string& message) {
    return {OfflineDiarizationErrorKind::invalidConfiguration, message};
  }
  static OfflineDiarizationError invalidBatchSize(const std::string& message) {
    return {OfflineDiarizationErrorKind::invalidBatchSize, message};
  }
  static OfflineDiarizationError processingFailed(const std::string& message) {
    return {OfflineDiarizationErrorKind::processingFailed, message};
  }
  static OfflineDiarizationError exportFailed(const std::string& message) {
    return {OfflineDiarizationErrorKind::exportFailed, message};
  }
  static OfflineDiarizationError noSpeechDetected() {
    return {OfflineDiarizationErrorKind::noSpeechDetected, ""};
  }
};

}  // namespace corvane
