#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class Supertonic3ErrorKind {
  modelFileNotFound,
  corruptedModel,
  downloadFailed,
  unsupportedLanguage,
  voiceStyleLoadFailed,
  voiceStyleShapeMismatch,
  unicodeIndexerLoadFailed,
  configLoadFailed,
  textTooLong,
  inferenceFailed,
  invalidTensorShape,
  notInitialized,
  emptyText,
};

// The one error every Supertonic-3 operation throws.
class Supertonic3Error : public platform::KindedError<Supertonic3ErrorKind> {
 public:
  using KindedError::KindedError;

  static Supertonic3Error modelFileNotFound(const std::string& path);
  static Supertonic3Error corruptedModel(const std::string& model, const std::string& underlying);
  static Supertonic3Error downloadFailed(const std::string& text);
  static Supertonic3Error unsupportedLanguage(const std::string& code);
  static Supertonic3Error voiceStyleLoadFailed(const std::string& path,
                                               const std::string& underlying);
  static Supertonic3Error voiceStyleShapeMismatch(const std::string& component,
                                                  std::span<const std::int64_t> expected,
                                                  std::span<const std::int64_t> got);
  static Supertonic3Error unicodeIndexerLoadFailed(const std::string& text);
  static Supertonic3Error configLoadFailed(const std::string& text);
  static Supertonic3Error textTooLong(std::int64_t charCount, std::int64_t maxLength);
  static Supertonic3Error inferenceFailed(const std::string& stage, const std::string& underlying);
  static Supertonic3Error invalidTensorShape(const std::string& stage, const std::string& expected,
                                             const std::string& got);
  static Supertonic3Error notInitialized();
  static Supertonic3Error emptyText();
};

// "[1, 50, 256]": how the engine writes a shape in its messages.
std::string supertonic3ShapeText(std::span<const std::int64_t> shape);
}  // namespace corvane
