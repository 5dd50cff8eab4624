#pragma once

#include <filesystem>
#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class ASRErrorKind {
  processingFailed,
  unsupportedPlatform,
  streamingConversionFailed,
  fileAccessFailed,
  encoderInstantiationFailed,
  notInitialized,
  invalidAudioData,
  modelLoadFailed,
  modelCompilationFailed,
};

// The error every recognizer of the engine throws; what() is its user-readable description.
class ASRError : public platform::KindedError<ASRErrorKind> {
 public:
  using KindedError::KindedError;

  static ASRError processingFailed(const std::string& message);
  static ASRError unsupportedPlatform(const std::string& message);
  static ASRError streamingConversionFailed(const std::string& underlyingDescription);
  static ASRError fileAccessFailed(const std::filesystem::path& file,
                                   const std::string& underlyingDescription);
  static ASRError encoderInstantiationFailed(const std::string& message);
  static ASRError notInitialized();
  static ASRError invalidAudioData();
  static ASRError modelLoadFailed();
  static ASRError modelCompilationFailed();
};

}  // namespace corvane
