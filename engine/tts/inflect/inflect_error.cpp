#include "engine/tts/inflect/inflect_error.h"

#include "platform/text/number_text.h"

#include <charconv>

namespace corvane {

InflectError::InflectError(InflectErrorKind kind, const std::string& description,
                           std::int64_t frames, std::int64_t maxFrames)
    : KindedError(kind, description), frames_(frames), maxFrames_(maxFrames) {}

InflectError InflectError::downloadFailed(const std::string& message) {
  return {InflectErrorKind::downloadFailed, "Inflect model download failed: " + message};
}

InflectError InflectError::modelFileNotFound(const std::string& name) {
  return {InflectErrorKind::modelFileNotFound, "Inflect model file not found: " + name};
}

InflectError InflectError::corruptedModel(const std::string& name, const std::string& underlying) {
  return {InflectErrorKind::corruptedModel,
          "Inflect model " + name + " failed to load: " + underlying};
}

InflectError InflectError::phonemizationFailed(const std::string& message) {
  return {InflectErrorKind::phonemizationFailed, "Inflect phonemization failed: " + message};
}

InflectError InflectError::inputProcessingFailed(const std::string& message) {
  return {InflectErrorKind::inputProcessingFailed, "Inflect input processing failed: " + message};
}

InflectError InflectError::durationOverflow(std::int64_t frames, std::int64_t maxFrames) {
  return {InflectErrorKind::durationOverflow,
          "Predicted duration " + platform::text::integerText(frames) +
              " frames exceeds the largest bucket (" + platform::text::integerText(maxFrames) +
              "); shorten the input chunk.",
          frames, maxFrames};
}

InflectError InflectError::predictionFailed(const std::string& message) {
  return {InflectErrorKind::predictionFailed, "Inflect CoreML prediction failed: " + message};
}

InflectError InflectError::notInitialized() {
  return {InflectErrorKind::notInitialized,
          "Inflect backend is not initialized; call initialize() first."};
}

}  // namespace corvane
