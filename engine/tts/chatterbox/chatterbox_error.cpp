#include "engine/tts/chatterbox/chatterbox_error.h"

#include <charconv>

#include "engine/tts/chatterbox/chatterbox_constants.h"
#include "platform/text/number_text.h"

namespace corvane {

ChatterboxError ChatterboxError::downloadFailed(const std::string& message) {
  return {ChatterboxErrorKind::downloadFailed, "Chatterbox download failed: " + message};
}

ChatterboxError ChatterboxError::modelNotFound(const std::string& message) {
  return {ChatterboxErrorKind::modelNotFound, "Chatterbox model not found: " + message};
}

ChatterboxError ChatterboxError::malformedAsset(const std::string& message) {
  return {ChatterboxErrorKind::malformedAsset, "Chatterbox asset is malformed: " + message};
}

ChatterboxError ChatterboxError::unsupportedLanguage(const std::string& code) {
  // The set is ordered, so the list reads the same whatever order the codes were added in.
  std::string supported;
  for (const std::string& language : ChatterboxConstants::supportedLanguages()) {
    if (!supported.empty()) supported += ", ";
    supported += language;
  }
  return {ChatterboxErrorKind::unsupportedLanguage,
          "Chatterbox language '" + code +
              "' is not supported by the Chatterbox text front end yet "
              "(needs language-specific text preprocessing). Supported: " +
              supported};
}

ChatterboxError ChatterboxError::textTooLong(std::int64_t tokens, std::int64_t max) {
  return {ChatterboxErrorKind::textTooLong,
          "Text tokenizes to " + platform::text::integerText(tokens) +
              " BPE tokens but the usable budget is " + platform::text::integerText(max) +
              " (the prefill window minus the voice's conditioning); split the text"};
}

ChatterboxError ChatterboxError::generationTooLong(std::int64_t tokens, std::int64_t max) {
  // 25 speech codes make one second of audio.
  const double seconds = static_cast<double>(max) / 25.0;
  return {ChatterboxErrorKind::generationTooLong,
          "Generated " + platform::text::integerText(tokens) +
              " speech tokens but the usable budget is " + platform::text::integerText(max) +
              " \u2248 " + platform::text::fixedPointText(seconds, 1) +
              " s of audio (the flow bucket minus the voice's prompt tokens); split the text "
              "or load ChatterboxNanoOutputCapacity.extended (Nano only)"};
}

ChatterboxError ChatterboxError::processingFailed(const std::string& message) {
  return {ChatterboxErrorKind::processingFailed, "Chatterbox synthesis failed: " + message};
}

}  // namespace corvane
