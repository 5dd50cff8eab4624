#include "engine/asr/streaming/sliding_window_asr_error.h"

namespace corvane {

using Kind = SlidingWindowAsrErrorKind;

SlidingWindowAsrError SlidingWindowAsrError::streamAlreadyExists(AudioSource source) {
  return {Kind::streamAlreadyExists,
          "A stream already exists for source: " + std::string(caseName(source))};
}

SlidingWindowAsrError SlidingWindowAsrError::audioBufferProcessingFailed(
    const std::string& underlying) {
  return {Kind::audioBufferProcessingFailed, "Audio buffer processing failed: " + underlying};
}

SlidingWindowAsrError SlidingWindowAsrError::audioConversionFailed(const std::string& underlying) {
  return {Kind::audioConversionFailed, "Audio conversion failed: " + underlying};
}

SlidingWindowAsrError SlidingWindowAsrError::modelProcessingFailed(const std::string& underlying) {
  return {Kind::modelProcessingFailed, "Model processing failed: " + underlying};
}

SlidingWindowAsrError SlidingWindowAsrError::invalidConfiguration(const std::string& message) {
  return {Kind::invalidConfiguration, "Invalid configuration: " + message};
}

SlidingWindowAsrError SlidingWindowAsrError::modelsNotLoaded() {
  return {Kind::modelsNotLoaded, "ASR models have not been loaded"};
}

SlidingWindowAsrError SlidingWindowAsrError::bufferOverflow() {
  return {Kind::bufferOverflow, "Audio buffer overflow occurred"};
}

}  // namespace corvane
