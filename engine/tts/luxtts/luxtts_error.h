#pragma once

#include <cstdint>
#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class LuxTtsErrorKind {
  downloadFailed,
  modelFileNotFound,
  corruptedModel,
  tokenizerFailed,
  invalidPromptAudio,
  inputTooLong,
  degenerateDuration,
  inferenceFailed,
  notInitialized,
};

// The one error of the voice-cloning engine; its description always starts with the engine's
// name so a caller juggling several engines can tell whose failure it shows.
class LuxTtsError : public platform::KindedError<LuxTtsErrorKind> {
 public:
  using KindedError::KindedError;

  static LuxTtsError downloadFailed(const std::string& text);
  static LuxTtsError modelFileNotFound(const std::string& text);
  static LuxTtsError corruptedModel(const std::string& name, const std::string& underlying);
  static LuxTtsError tokenizerFailed(const std::string& text);
  static LuxTtsError invalidPromptAudio(const std::string& text);
  static LuxTtsError inputTooLong(const std::string& text);
  static LuxTtsError degenerateDuration(std::int64_t featuresLength, std::int64_t tokensCount);
  static LuxTtsError inferenceFailed(const std::string& stage, const std::string& underlying);
  static LuxTtsError notInitialized();
};

}  // namespace corvane
