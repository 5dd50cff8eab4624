#include "engine/diarization/sortformer/sortformer_error.h"

namespace corvane {
namespace {

std::string sortformerErrorLead(SortformerErrorKind kind) {
  switch (kind) {
    case SortformerErrorKind::modelLoadFailed:
      return "Failed to load Sortformer model: ";
    case SortformerErrorKind::preprocessorFailed:
      return "Preprocessor failed: ";
    case SortformerErrorKind::inferenceFailed:
      return "Inference failed: ";
    case SortformerErrorKind::invalidState:
      return "Invalid state: ";
    case SortformerErrorKind::configurationError:
      return "Configuration error: ";
    case SortformerErrorKind::insufficientChunkLength:
      return "Insufficient chunk length: ";
    case SortformerErrorKind::insufficientPredsLength:
      return "Insufficient preds length: ";
    case SortformerErrorKind::notInitialized:
      return "Sortformer diarizer not initialized. Call initialize() first.";
    case SortformerErrorKind::invalidAudioData:
      return "Invalid audio data provided.";
  }
  return "Invalid state: ";
}

bool sortformerKindCarriesText(SortformerErrorKind kind) {
  return kind != SortformerErrorKind::notInitialized &&
         kind != SortformerErrorKind::invalidAudioData;
}

}  // namespace

SortformerError::SortformerError(SortformerErrorKind kind, const std::string& detail)
    : KindedError(kind, sortformerKindCarriesText(kind) ? sortformerErrorLead(kind) + detail
                                                        : sortformerErrorLead(kind)) {}

SortformerError::SortformerError(SortformerErrorKind kind)
    : KindedError(kind, sortformerErrorLead(kind)) {}

}  // namespace corvane
