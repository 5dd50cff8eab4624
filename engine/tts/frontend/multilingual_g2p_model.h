#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/tts/frontend/g2p_model_support.h"
#include "platform/error/error.h"

namespace corvane {

// The languages of the multilingual model, each with the tag written before the word.
enum class MultilingualG2PLanguage {
  americanEnglish,
  britishEnglish,
  spanish,
  french,
  hindi,
  italian,
  japanese,
  brazilianPortuguese,
  mandarinChinese,
};

namespace MultilingualG2PLanguages {

std::span<const MultilingualG2PLanguage> allCases();
// "eng-us", "eng-uk", "spa", "fra", "hin", "ita", "jpn", "por-bz", "cmn".
std::string_view rawValue(MultilingualG2PLanguage language);
std::optional<MultilingualG2PLanguage> fromRawValue(std::string_view text);
// "<" + raw value + ">: ".
std::string tagPrefix(MultilingualG2PLanguage language);
// The language of a voice from the first two characters of its name ("ff_siwis": french).
std::optional<MultilingualG2PLanguage> forVoice(std::string_view voice);

}  // namespace MultilingualG2PLanguages

enum class MultilingualG2PErrorKind {
  modelLoadFailed,
  encoderPredictionFailed,
  decoderPredictionFailed
};

class MultilingualG2PError : public platform::KindedError<MultilingualG2PErrorKind> {
 public:
  using KindedError::KindedError;

  static MultilingualG2PError modelLoadFailed(const std::string& message);
  static MultilingualG2PError encoderPredictionFailed();
  // `detail` names malformed output; a failed prediction has none.
  static MultilingualG2PError decoderPredictionFailed(const std::string& detail = {});
};

// A byte-level encoder-decoder that reads a tagged word as UTF-8 bytes and writes its phonemes
// as UTF-8 bytes, decoded greedily. One process-wide instance loads its models from
// "Models/kokoro" of the synthesis cache folder on first use and keeps them; operations run one
// at a time on the caller's thread.
class MultilingualG2PModel {
 public:
  MultilingualG2PModel();
  explicit MultilingualG2PModel(G2PModelSupport::BaseDirectory baseDirectory);
  ~MultilingualG2PModel();
  MultilingualG2PModel(const MultilingualG2PModel&) = delete;
  MultilingualG2PModel& operator=(const MultilingualG2PModel&) = delete;

  static MultilingualG2PModel& shared();

  // Both load both models unless loaded; they throw MultilingualG2PError and the model
  // runtime's load error.
  void loadIfNeeded();
  void loadModelsIfNeeded();

  // One string per phoneme character (spaces and tabs left out), or none when the output is no
  // valid UTF-8 or empty. Loads first: a failed load throws, except with "CI" in the
  // environment, where it is logged and the word gets none.
  std::optional<std::vector<std::string>> phonemize(std::string_view word,
                                                    MultilingualG2PLanguage language);

 private:
  void loadLocked();

  std::mutex mutex_;
  G2PModelSupport::BaseDirectory baseDirectory_;
  AppLogger logger_;
  std::shared_ptr<platform::ml::MLModel> encoder_;
  std::shared_ptr<platform::ml::MLModel> decoder_;
};

}  // namespace corvane
