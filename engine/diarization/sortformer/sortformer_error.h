#pragma once

#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class SortformerErrorKind {
  modelLoadFailed,
  preprocessorFailed,
  inferenceFailed,
  invalidState,
  configurationError,
  insufficientChunkLength,
  insufficientPredsLength,
  notInitialized,
  invalidAudioData,
};

// The error of the whole Sortformer engine, streaming, offline and model loading alike.
class SortformerError : public platform::KindedError<SortformerErrorKind> {
 public:
  // A case with its text after the case's fixed lead.
  SortformerError(SortformerErrorKind kind, const std::string& detail);
  // notInitialized and invalidAudioData, which carry no text.
  explicit SortformerError(SortformerErrorKind kind);
};

}  // namespace corvane
