#include "app/transcription/transcription_error.h"

#include <utility>

namespace sayl {

TranscriptionError::TranscriptionError(TranscriptionErrorKind kind, const std::string& description,
                                       std::string message)
    : KindedError(kind, description), message_(std::move(message)) {}

TranscriptionError TranscriptionError::modelLoadFailed(const std::string& message) {
  return {TranscriptionErrorKind::modelLoadFailed, "Failed to load model: " + message, message};
}

TranscriptionError TranscriptionError::transcriptionFailed(const std::string& message) {
  return {TranscriptionErrorKind::transcriptionFailed, "Transcription failed: " + message, message};
}

TranscriptionError TranscriptionError::noModelLoaded() {
  return {TranscriptionErrorKind::noModelLoaded, "No transcription model loaded", {}};
}

}  // namespace sayl
