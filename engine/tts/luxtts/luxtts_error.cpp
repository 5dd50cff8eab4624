#include "engine/tts/luxtts/luxtts_error.h"

#include "platform/text/number_text.h"

#include <charconv>

namespace corvane {

LuxTtsError LuxTtsError::downloadFailed(const std::string& text) {
  return {LuxTtsErrorKind::downloadFailed, "LuxTTS model download failed: " + text};
}

LuxTtsError LuxTtsError::modelFileNotFound(const std::string& text) {
  return {LuxTtsErrorKind::modelFileNotFound, "LuxTTS model file not found: " + text};
}

LuxTtsError LuxTtsError::corruptedModel(const std::string& name, const std::string& underlying) {
  return {LuxTtsErrorKind::corruptedModel,
          "LuxTTS model " + name + " failed to load: " + underlying};
}

LuxTtsError LuxTtsError::tokenizerFailed(const std::string& text) {
  return {LuxTtsErrorKind::tokenizerFailed, "LuxTTS tokenizer failure: " + text};
}

LuxTtsError LuxTtsError::invalidPromptAudio(const std::string& text) {
  return {LuxTtsErrorKind::invalidPromptAudio, "LuxTTS prompt audio invalid: " + text};
}

LuxTtsError LuxTtsError::inputTooLong(const std::string& text) {
  return {LuxTtsErrorKind::inputTooLong,
          "LuxTTS input exceeds the fixed CoreML shape bucket: " + text};
}

LuxTtsError LuxTtsError::degenerateDuration(std::int64_t featuresLength, std::int64_t tokensCount) {
  return {LuxTtsErrorKind::degenerateDuration,
          "LuxTTS duration estimate is degenerate: features length " +
              platform::text::integerText(featuresLength) + " < token count " +
              platform::text::integerText(tokensCount) +
              " yields < 1 frame per token, which would collapse every frame onto the pad slot "
              "(prompt too short or too many tokens)"};
}

LuxTtsError LuxTtsError::inferenceFailed(const std::string& stage, const std::string& underlying) {
  return {LuxTtsErrorKind::inferenceFailed,
          "LuxTTS inference failed at " + stage + ": " + underlying};
}

LuxTtsError LuxTtsError::notInitialized() {
  return {LuxTtsErrorKind::notInitialized, "LuxTTS is not initialized. Call initialize() first."};
}

}  // namespace corvane
