#pragma once

#include <optional>
#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class AudioConverterErrorKind {
  conversionFailed,
  failedToCreateConverter,
  failedToCreateBuffer,
  failedToCreateSourceFormat,
};

class AudioConverterError : public platform::KindedError<AudioConverterErrorKind> {
 public:
  using KindedError::KindedError;

  // "Audio conversion failed: " and the underlying description, or "Unknown error".
  static AudioConverterError conversionFailed(const std::optional<std::string>& underlying);
  static AudioConverterError failedToCreateConverter();
  static AudioConverterError failedToCreateBuffer();
  static AudioConverterError failedToCreateSourceFormat();
};

}  // namespace corvane
