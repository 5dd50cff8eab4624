#pragma once

#include <cstdint>
#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class ChatterboxErrorKind {
  downloadFailed,
  modelNotFound,
  malformedAsset,
  unsupportedLanguage,
  textTooLong,
  generationTooLong,
  processingFailed,
};

// The one error of both Chatterbox engines and of the safetensors reader behind them.
class ChatterboxError : public platform::KindedError<ChatterboxErrorKind> {
 public:
  using KindedError::KindedError;

  static ChatterboxError downloadFailed(const std::string& message);
  static ChatterboxError modelNotFound(const std::string& message);
  static ChatterboxError malformedAsset(const std::string& message);
  static ChatterboxError unsupportedLanguage(const std::string& code);
  static ChatterboxError textTooLong(std::int64_t tokens, std::int64_t max);
  static ChatterboxError generationTooLong(std::int64_t tokens, std::int64_t max);
  static ChatterboxError processingFailed(const std::string& message);
};

}  // namespace corvane
