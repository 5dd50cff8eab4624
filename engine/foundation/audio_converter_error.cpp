#include "engine/foundation/audio_converter_error.h"

namespace corvane {

AudioConverterError AudioConverterError::conversionFailed(
    const std::optional<std::string>& underlying) {
  return AudioConverterError(AudioConverterErrorKind::conversionFailed,
                             "Audio conversion failed: " + underlying.value_or("Unknown error"));
}

AudioConverterError AudioConverterError::failedToCreateConverter() {
  return AudioConverterError(AudioConverterErrorKind::failedToCreateConverter,
                             "Failed to create audio converter");
}

AudioConverterError AudioConverterError::failedToCreateBuffer() {
  return AudioConverterError(AudioConverterErrorKind::failedToCreateBuffer,
                             "Failed to create conversion buffer");
}

AudioConverterError AudioConverterError::failedToCreateSourceFormat() {
  return AudioConverterError(AudioConverterErrorKind::failedToCreateSourceFormat,
                             "Failed to create a source audio format description.");
}

}  // namespace corvane
