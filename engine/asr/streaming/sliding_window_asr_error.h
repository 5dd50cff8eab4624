#pragma once

#include <string>

#include "engine/foundation/audio_source.h"
#include "platform/error/error.h"

namespace corvane {

enum class SlidingWindowAsrErrorKind {
  streamAlreadyExists,
  audioBufferProcessingFailed,
  audioConversionFailed,
  modelProcessingFailed,
  invalidConfiguration,
  modelsNotLoaded,
  bufferOverflow,
};

// The errors of the sliding-window recognizer and its session. Wrapping cases carry the
// underlying error's description.
class SlidingWindowAsrError : public platform::KindedError<SlidingWindowAsrErrorKind> {
 public:
  static SlidingWindowAsrError streamAlreadyExists(AudioSource source);
  static SlidingWindowAsrError audioBufferProcessingFailed(const std::string& underlying);
  static SlidingWindowAsrError audioConversionFailed(const std::string& underlying);
  static SlidingWindowAsrError modelProcessingFailed(const std::string& underlying);
  static SlidingWindowAsrError invalidConfiguration(const std::string& message);
  static SlidingWindowAsrError modelsNotLoaded();
  static SlidingWindowAsrError bufferOverflow();

  // The text of what() as a string.
  std::string errorDescription() const { return what(); }

 private:
  using KindedError::KindedError;
};

}  // namespace corvane
