#include "engine/tts/styletts2/styletts2_error.h"

#include <charconv>

#include "engine/tts/styletts2/styletts2_constants.h"
#include "platform/text/number_text.h"

namespace corvane {

std::string styleTTS2ShapeText(std::span<const std::int64_t> shape) {
  std::string text = "[";
  for (std::size_t index = 0; index < shape.size(); ++index) {
    if (index > 0) text += ", ";
    text += platform::text::integerText(shape[index]);
  }
  return text + "]";
}

StyleTTS2Error StyleTTS2Error::modelFileNotFound(const std::string& name) {
  return {StyleTTS2ErrorKind::modelFileNotFound, "StyleTTS2 model file not found: " + name};
}

StyleTTS2Error StyleTTS2Error::corruptedModel(const std::string& name,
                                              const std::string& underlying) {
  return {StyleTTS2ErrorKind::corruptedModel,
          "StyleTTS2 model appears corrupted: " + name + " (" + underlying + ")"};
}

StyleTTS2Error StyleTTS2Error::downloadFailed(const std::string& text) {
  return {StyleTTS2ErrorKind::downloadFailed, "StyleTTS2 download failed: " + text};
}

StyleTTS2Error StyleTTS2Error::unsupportedReferenceAudio(const std::string& text) {
  return {StyleTTS2ErrorKind::unsupportedReferenceAudio,
          "StyleTTS2 reference audio could not be loaded: " + text};
}

StyleTTS2Error StyleTTS2Error::textTooLong(std::int64_t tokenCount, std::int64_t maxLength) {
  return {StyleTTS2ErrorKind::textTooLong, "Text produced " +
                                               platform::text::integerText(tokenCount) +
                                               " tokens; StyleTTS2 max bucket holds " +
                                               platform::text::integerText(maxLength) + "."};
}

StyleTTS2Error StyleTTS2Error::noBucketAvailable(std::int64_t tokenCount) {
  return {StyleTTS2ErrorKind::noBucketAvailable,
          "No StyleTTS2 token-axis bucket fits " + platform::text::integerText(tokenCount) +
              " tokens (max bucket = " +
              platform::text::integerText(StyleTTS2Constants::tokenBuckets.back()) + ")."};
}

StyleTTS2Error StyleTTS2Error::phonemizationFailed(const std::string& text) {
  return {StyleTTS2ErrorKind::phonemizationFailed, "StyleTTS2 phonemization failed: " + text};
}

StyleTTS2Error StyleTTS2Error::inferenceFailed(const std::string& stage,
                                               const std::string& underlying) {
  return {StyleTTS2ErrorKind::inferenceFailed,
          "StyleTTS2 " + stage + " inference failed: " + underlying};
}

StyleTTS2Error StyleTTS2Error::invalidTensorShape(const std::string& stage,
                                                  const std::string& expected,
                                                  const std::string& got) {
  return {StyleTTS2ErrorKind::invalidTensorShape,
          "StyleTTS2 " + stage + " tensor shape mismatch: expected " + expected + ", got " + got};
}

StyleTTS2Error StyleTTS2Error::notInitialized() {
  return {StyleTTS2ErrorKind::notInitialized,
          "StyleTTS2 manager has not been initialized. Call initialize() first."};
}

}  // namespace corvane
