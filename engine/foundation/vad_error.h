#pragma once

#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class VadErrorKind { modelProcessingFailed, notInitialized, modelLoadingFailed };

// The voice-activity detector's error.
class VadError : public platform::KindedError<VadErrorKind> {
 public:
  static VadError modelProcessingFailed(const std::string& message) {
    return VadError(Kind::modelProcessingFailed, "Model processing failed: " + message);
  }
  static VadError notInitialized() {
    return VadError(Kind::notInitialized, "VAD system not initialized");
  }
  static VadError modelLoadingFailed() {
    return VadError(Kind::modelLoadingFailed, "Failed to load VAD model");
  }

 private:
  using KindedError::KindedError;
};

}  // namespace corvane
