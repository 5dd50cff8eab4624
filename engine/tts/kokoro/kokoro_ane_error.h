#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <span>
#include <string>

#include "engine/tts/kokoro/kokoro_ane_variant.h"
#include "platform/error/error.h"

namespace corvane {

enum class KokoroAneErrorKind {
  modelNotLoaded,
  downloadFailed,
  vocabMissing,
  vocabParseFailed,
  voicePackMissing,
  voiceNotFound,
  invalidVoicePack,
  phonemeSequenceTooLong,
  inputProcessingFailed,
  acousticFramesExceedCap,
  predictionFailed,
  unexpectedOutputShape,
  nonFiniteModelOutput,
  audioConversionFailed,
};

// The error of the Kokoro engine and of the front ends that feed it.
class KokoroAneError : public platform::KindedError<KokoroAneErrorKind> {
 public:
  using KindedError::KindedError;

  static KokoroAneError modelNotLoaded(const std::string& name);
  static KokoroAneError downloadFailed(const std::string& message);
  static KokoroAneError vocabMissing(const std::filesystem::path& file);
  static KokoroAneError vocabParseFailed(const std::filesystem::path& file,
                                         const std::string& message);
  static KokoroAneError voicePackMissing(const std::filesystem::path& file);
  static KokoroAneError voiceNotFound(const std::string& voice, KokoroAneVariant variant,
                                      std::span<const std::string> available);
  static KokoroAneError invalidVoicePack(const std::string& message);
  static KokoroAneError phonemeSequenceTooLong(std::int64_t count);
  static KokoroAneError inputProcessingFailed(const std::string& message);
  static KokoroAneError acousticFramesExceedCap(std::int64_t have, std::int64_t cap);
  // The underlying error's description is what the message carries of it.
  static KokoroAneError predictionFailed(const std::string& stage,
                                         const std::exception& underlying);
  static KokoroAneError unexpectedOutputShape(const std::string& stage, const std::string& expected,
                                              const std::string& got);
  static KokoroAneError nonFiniteModelOutput(const std::string& stage, const std::string& output);
  static KokoroAneError audioConversionFailed(const std::string& message);
};

}  // namespace corvane
