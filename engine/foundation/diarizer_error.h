#pragma once

#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class DiarizerErrorKind {
  notInitialized,
  modelDownloadFailed,
  modelCompilationFailed,
  embeddingExtractionFailed,
  invalidAudioData,
  processingFailed,
  memoryAllocationFailed,
  invalidArrayBounds,
};

// The diarizers' error, also thrown by the Neural Engine buffer pool.
class DiarizerError : public platform::KindedError<DiarizerErrorKind> {
 public:
  using KindedError::KindedError;

  // Every case but processingFailed, with its fixed description.
  explicit DiarizerError(DiarizerErrorKind kind);
  static DiarizerError processingFailed(const std::string& message);
};

}  // namespace corvane
