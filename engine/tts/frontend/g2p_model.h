#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/tts/frontend/g2p_model_support.h"
#include "platform/error/error.h"

namespace corvane {

enum class G2PModelErrorKind {
  vocabLoadFailed,
  modelLoadFailed,
  encoderPredictionFailed,
  decoderPredictionFailed,
};

class G2PModelError : public platform::KindedError<G2PModelErrorKind> {
 public:
  using KindedError::KindedError;

  static G2PModelError vocabLoadFailed(const std::string& message);
  static G2PModelError modelLoadFailed(const std::string& message);
  static G2PModelError encoderPredictionFailed();
  // `detail` names malformed output; a failed prediction has none.
  static G2PModelError decoderPredictionFailed(const std::string& detail = {});
};

// The English grapheme-to-phoneme model: a small encoder-decoder over a word's characters,
// decoded greedily, for words no lexicon knows. One process-wide instance loads its vocabulary
// and models from "Models/kokoro" of the synthesis cache folder on first use and keeps them;
// operations run one at a time on the caller's thread.
class G2PModel {
 public:
  G2PModel();
  explicit G2PModel(G2PModelSupport::BaseDirectory baseDirectory);
  ~G2PModel();
  G2PModel(const G2PModel&) = delete;
  G2PModel& operator=(const G2PModel&) = delete;

  static G2PModel& shared();

  // Loads "g2p_vocab.json" and both models unless they are loaded. Throws G2PModelError, the
  // JSON reader's error and the model runtime's load error.
  void loadIfNeeded();

  // The word's phoneme symbols in order, or none when decoding yields no symbol. Loads first: a
  // failed load throws, except with "CI" in the environment, where it is logged and the word
  // gets none.
  std::optional<std::vector<std::string>> phonemize(std::string_view word);

 private:
  void loadLocked();

  std::mutex mutex_;
  G2PModelSupport::BaseDirectory baseDirectory_;
  AppLogger logger_;
  std::optional<std::unordered_map<std::string, std::int32_t>> graphemeToId_;
  std::optional<std::unordered_map<std::int32_t, std::string>> idToPhoneme_;
  std::int32_t bosTokenId_ = 1;
  std::int32_t eosTokenId_ = 2;
  std::int32_t unkTokenId_ = 3;
  std::shared_ptr<platform::ml::MLModel> encoder_;
  std::shared_ptr<platform::ml::MLModel> decoder_;
};

}  // namespace corvane
