#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class StyleTTS2ErrorKind {
  modelFileNotFound,
  corruptedModel,
  downloadFailed,
  unsupportedReferenceAudio,
  textTooLong,
  noBucketAvailable,
  phonemizationFailed,
  inferenceFailed,
  invalidTensorShape,
  notInitialized,
};

// The one error every StyleTTS2 operation throws.
class StyleTTS2Error : public platform::KindedError<StyleTTS2ErrorKind> {
 public:
  using KindedError::KindedError;

  static StyleTTS2Error modelFileNotFound(const std::string& name);
  static StyleTTS2Error corruptedModel(const std::string& name, const std::string& underlying);
  static StyleTTS2Error downloadFailed(const std::string& text);
  static StyleTTS2Error unsupportedReferenceAudio(const std::string& text);
  static StyleTTS2Error textTooLong(std::int64_t tokenCount, std::int64_t maxLength);
  static StyleTTS2Error noBucketAvailable(std::int64_t tokenCount);
  static StyleTTS2Error phonemizationFailed(const std::string& text);
  static StyleTTS2Error inferenceFailed(const std::string& stage, const std::string& underlying);
  static StyleTTS2Error invalidTensorShape(const std::string& stage, const std::string& expected,
                                           const std::string& got);
  static StyleTTS2Error notInitialized();
};

// "[1, 512, 64]": how the engine writes a shape in its messages.
std::string styleTTS2ShapeText(std::span<const std::int64_t> shape);
}  // namespace corvane
