#pragma once

#include <string>

#include "platform/error/error.h"

namespace ferrowind {

enum class WhisperErrorKind {
  tokenizerUnavailable,
  modelsUnavailable,
  prefillFailed,
  audioProcessingFailed,
  decodingLogitsFailed,
  segmentingFailed,
  loadAudioFailed,
  prepareDecoderInputsFailed,
  transcriptionFailed,
  decodingFailed,
  microphoneUnavailable,
  initializationError,
};

// The Whisper engine's error: a case naming the stage and the message its thrower chose.
// what() is the message whatever the case; errorDescription() also writes it as an error line.
class WhisperError : public platform::KindedError<WhisperErrorKind> {
 public:
  WhisperError(WhisperErrorKind kind, const std::string& message) : KindedError(kind, message) {}

  std::string errorDescription() const;

  friend bool operator==(const WhisperError& a, const WhisperError& b) {
    return a.kind() == b.kind() && std::string(a.what()) == b.what();
  }
};

}  // namespace ferrowind
