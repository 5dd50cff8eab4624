#include "engine/tts/kokoro/kokoro_ane_error.h"

#include <charconv>

#include "engine/tts/kokoro/kokoro_ane_constants.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {}  // namespace

KokoroAneError KokoroAneError::modelNotLoaded(const std::string& name) {
  return {KokoroAneErrorKind::modelNotLoaded,
          "KokoroAne model '" + name + "' not loaded. Call initialize() first."};
}

KokoroAneError KokoroAneError::downloadFailed(const std::string& message) {
  return {KokoroAneErrorKind::downloadFailed, "KokoroAne download failed: " + message};
}

KokoroAneError KokoroAneError::vocabMissing(const std::filesystem::path& file) {
  return {KokoroAneErrorKind::vocabMissing,
          "KokoroAne vocab.json not found at " + file.string() + "."};
}

KokoroAneError KokoroAneError::vocabParseFailed(const std::filesystem::path& file,
                                                const std::string& message) {
  return {KokoroAneErrorKind::vocabParseFailed,
          "KokoroAne vocab.json at " + file.string() + " is malformed: " + message};
}

KokoroAneError KokoroAneError::voicePackMissing(const std::filesystem::path& file) {
  return {KokoroAneErrorKind::voicePackMissing,
          "KokoroAne voice pack not found at " + file.string() + "."};
}

KokoroAneError KokoroAneError::voiceNotFound(const std::string& voice, KokoroAneVariant variant,
                                             std::span<const std::string> available) {
  std::string text = "KokoroAne voice '" + voice + "' is not available for the " +
                     std::string(KokoroAneVariants::rawValue(variant)) + " variant. Available: ";
  for (std::size_t index = 0; index < available.size(); ++index) {
    if (index > 0) text += ", ";
    text += available[index];
  }
  return {KokoroAneErrorKind::voiceNotFound, text};
}

KokoroAneError KokoroAneError::invalidVoicePack(const std::string& message) {
  return {KokoroAneErrorKind::invalidVoicePack, "KokoroAne voice pack is invalid: " + message};
}

KokoroAneError KokoroAneError::phonemeSequenceTooLong(std::int64_t count) {
  return {KokoroAneErrorKind::phonemeSequenceTooLong,
          "KokoroAne phoneme sequence has " + platform::text::integerText(count) +
              " characters (max " +
              platform::text::integerText(KokoroAneConstants::maxPhonemeLength) + ")."};
}

KokoroAneError KokoroAneError::inputProcessingFailed(const std::string& message) {
  return {KokoroAneErrorKind::inputProcessingFailed,
          "KokoroAne input processing failed: " + message};
}

KokoroAneError KokoroAneError::acousticFramesExceedCap(std::int64_t have, std::int64_t cap) {
  return {KokoroAneErrorKind::acousticFramesExceedCap,
          "KokoroAne PostAlbert produced T_a=" + platform::text::integerText(have) +
              " frames > MAX_FRAMES=" + platform::text::integerText(cap) + ". Chunk the input."};
}

KokoroAneError KokoroAneError::predictionFailed(const std::string& stage,
                                                const std::exception& underlying) {
  return {KokoroAneErrorKind::predictionFailed,
          "KokoroAne stage '" + stage + "' failed: " + underlying.what()};
}

KokoroAneError KokoroAneError::unexpectedOutputShape(const std::string& stage,
                                                     const std::string& expected,
                                                     const std::string& got) {
  return {KokoroAneErrorKind::unexpectedOutputShape, "KokoroAne stage '" + stage +
                                                         "' returned unexpected shape (expected " +
                                                         expected + ", got " + got + ")."};
}

KokoroAneError KokoroAneError::nonFiniteModelOutput(const std::string& stage,
                                                    const std::string& output) {
  return {KokoroAneErrorKind::nonFiniteModelOutput,
          "KokoroAne stage '" + stage + "' returned non-finite values in '" + output +
              "'. The CoreML runtime mis-executed the model on this OS (seen on iOS 27 betas, "
              "see Corvane issue #738)."};
}

KokoroAneError KokoroAneError::audioConversionFailed(const std::string& message) {
  return {KokoroAneErrorKind::audioConversionFailed,
          "KokoroAne audio conversion failed: " + message};
}

}  // namespace corvane
