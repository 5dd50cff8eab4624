#include "engine/tts/supertonic3/supertonic3_error.h"

#include <algorithm>
#include <charconv>

#include "engine/tts/supertonic3/supertonic3_constants.h"
#include "platform/text/number_text.h"

namespace corvane {

std::string supertonic3ShapeText(std::span<const std::int64_t> shape) {
  std::string text = "[";
  for (std::size_t index = 0; index < shape.size(); ++index) {
    if (index > 0) text += ", ";
    text += platform::text::integerText(shape[index]);
  }
  return text + "]";
}

bool Supertonic3Constants::isSupportedLanguage(std::string_view code) {
  return std::find(supportedLanguages.begin(), supportedLanguages.end(), code) !=
         supportedLanguages.end();
}

bool Supertonic3Constants::isShortChunkLanguage(std::string_view code) {
  return std::find(shortChunkLanguages.begin(), shortChunkLanguages.end(), code) !=
         shortChunkLanguages.end();
}

Supertonic3Error Supertonic3Error::modelFileNotFound(const std::string& path) {
  return {Supertonic3ErrorKind::modelFileNotFound, "Supertonic3 model file not found: " + path};
}

Supertonic3Error Supertonic3Error::corruptedModel(const std::string& model,
                                                  const std::string& underlying) {
  return {Supertonic3ErrorKind::corruptedModel,
          "Supertonic3 model appears corrupted: " + model + " (" + underlying + ")"};
}

Supertonic3Error Supertonic3Error::downloadFailed(const std::string& text) {
  return {Supertonic3ErrorKind::downloadFailed, "Supertonic3 download failed: " + text};
}

Supertonic3Error Supertonic3Error::unsupportedLanguage(const std::string& code) {
  std::string available;
  for (const std::string_view language : Supertonic3Constants::supportedLanguages) {
    if (!available.empty()) available += ", ";
    available += language;
  }
  return {Supertonic3ErrorKind::unsupportedLanguage,
          "Supertonic3 unsupported language '" + code + "'. Available: " + available};
}

Supertonic3Error Supertonic3Error::voiceStyleLoadFailed(const std::string& path,
                                                        const std::string& underlying) {
  return {Supertonic3ErrorKind::voiceStyleLoadFailed,
          "Supertonic3 voice style load failed at " + path + ": " + underlying};
}

Supertonic3Error Supertonic3Error::voiceStyleShapeMismatch(const std::string& component,
                                                           std::span<const std::int64_t> expected,
                                                           std::span<const std::int64_t> got) {
  return {Supertonic3ErrorKind::voiceStyleShapeMismatch,
          "Supertonic3 voice style " + component + " shape mismatch: expected " +
              supertonic3ShapeText(expected) + ", got " + supertonic3ShapeText(got)};
}

Supertonic3Error Supertonic3Error::unicodeIndexerLoadFailed(const std::string& text) {
  return {Supertonic3ErrorKind::unicodeIndexerLoadFailed,
          "Supertonic3 unicode_indexer.json load failed: " + text};
}

Supertonic3Error Supertonic3Error::configLoadFailed(const std::string& text) {
  return {Supertonic3ErrorKind::configLoadFailed, "Supertonic3 tts.json load failed: " + text};
}

Supertonic3Error Supertonic3Error::textTooLong(std::int64_t charCount, std::int64_t maxLength) {
  return {Supertonic3ErrorKind::textTooLong,
          "Supertonic3 input chunk has " + platform::text::integerText(charCount) +
              " chars; max chunk length is " + platform::text::integerText(maxLength) + "."};
}

Supertonic3Error Supertonic3Error::inferenceFailed(const std::string& stage,
                                                   const std::string& underlying) {
  return {Supertonic3ErrorKind::inferenceFailed,
          "Supertonic3 " + stage + " inference failed: " + underlying};
}

Supertonic3Error Supertonic3Error::invalidTensorShape(const std::string& stage,
                                                      const std::string& expected,
                                                      const std::string& got) {
  return {Supertonic3ErrorKind::invalidTensorShape,
          "Supertonic3 " + stage + " tensor shape mismatch: expected " + expected + ", got " + got};
}

Supertonic3Error Supertonic3Error::notInitialized() {
  return {Supertonic3ErrorKind::notInitialized,
          "Supertonic3 manager has not been initialized. Call initialize() first."};
}

Supertonic3Error Supertonic3Error::emptyText() {
  return {Supertonic3ErrorKind::emptyText, "Supertonic3 received empty text after normalization."};
}

}  // namespace corvane
