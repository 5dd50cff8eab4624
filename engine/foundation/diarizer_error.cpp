#include "engine/foundation/diarizer_error.h"

namespace corvane {

namespace {

std::string fixedDescription(DiarizerErrorKind kind) {
  switch (kind) {
    case DiarizerErrorKind::notInitialized:
      return "Diarization system not initialized. Call initialize() first.";
    case DiarizerErrorKind::modelDownloadFailed:
      return "Failed to download required models.";
    case DiarizerErrorKind::modelCompilationFailed:
      return "Failed to compile CoreML models.";
    case DiarizerErrorKind::embeddingExtractionFailed:
      return "Failed to extract speaker embedding from audio.";
    case DiarizerErrorKind::invalidAudioData:
      return "Invalid audio data provided.";
    case DiarizerErrorKind::processingFailed:
      return "Processing failed: ";
    case DiarizerErrorKind::memoryAllocationFailed:
      return "Failed to allocate ANE-aligned memory.";
    case DiarizerErrorKind::invalidArrayBounds:
      return "Array bounds exceeded for zero-copy view.";
  }
  return "Processing failed: ";
}

}  // namespace

DiarizerError::DiarizerError(DiarizerErrorKind kind) : KindedError(kind, fixedDescription(kind)) {}

DiarizerError DiarizerError::processingFailed(const std::string& message) {
  return DiarizerError(DiarizerErrorKind::processingFailed, "Processing failed: " + message);
}

}  // namespace corvane
