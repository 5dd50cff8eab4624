#include "engine/diarization/offline/offline_diarization_error.h"

namespace corvane {
namespace {

std::string offlineErrorDescription(OfflineDiarizationErrorKind kind, const std::string& message) {
  switch (kind) {
    case OfflineDiarizationErrorKind::modelNotLoaded:
      return "Model not loaded: " + message;
    case OfflineDiarizationErrorKind::invalidConfiguration:
      return "Invalid configuration: " + message;
    case OfflineDiarizationErrorKind::invalidBatchSize:
      return "Invalid batch size: " + message;
    case OfflineDiarizationErrorKind::processingFailed:
      return "Processing failed: " + message;
    case OfflineDiarizationErrorKind::exportFailed:
      return "Failed to export data: " + message;
    case OfflineDiarizationErrorKind::noSpeechDetected:
      return "No speech detected in audio";
  }
  return "Processing failed: " + message;
}

}  // namespace

OfflineDiarizationError::OfflineDiarizationError(OfflineDiarizationErrorKind kind,
                                                 const std::string& message)
    : KindedError(kind, offlineErrorDescription(kind, message)) {}

}  // namespace corvane
