#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/models/stream_download.h"
#include "engine/tts/frontend/kokoro_ane_english_phonemizer.h"
#include "engine/tts/frontend/lexicon_asset_cache.h"
#include "engine/tts/paradee/paradee_constants.h"
#include "engine/tts/paradee/paradee_model_store.h"
#include "engine/tts/paradee/paradee_variant.h"
#include "platform/ml/ml_compute_units.h"

namespace corvane {

// English speech at 24 kHz through phonemes and durations: text is cut into sentences, each is
// normalized and phonemized (shared lexicon first, the English G2P model for the rest), the
// phonemes are cut into chunks the text model takes, and the chunks' audio is joined without
// pauses. One call at a time; isAvailable() never waits for one.
class ParadeeManager {
 public:
  // No model work: initialize() loads. `transfer` carries the stop token and the clock of the
  // model download.
  ParadeeManager(ParadeeVariant variant, std::optional<std::filesystem::path> directory,
                 platform::ml::MLComputeUnits computeUnits, TransferContext transfer = {});
  ~ParadeeManager();

  static constexpr int sampleRate() { return ParadeeConstants::sampleRate; }

  // Loads the models (once), then readies the shared G2P model and lexicon unless that is done.
  // Model errors are ParadeeError; a front-end failure leaves the models loaded, and the next
  // call tries the front end again.
  void initialize();
  // Both models are loaded.
  bool isAvailable() const;

  // Text sentence by sentence; chunk i of the whole text is drawn with noiseSeed + i. Throws
  // ParadeeError (notInitialized before initialize(), inputProcessingFailed for nothing
  // speakable), the phonemizer's and the vocabulary's errors, and platform::CancellationError
  // when `stop` is requested between chunks.
  std::vector<float> synthesize(std::string_view text, float speed, std::uint64_t noiseSeed,
                                std::stop_token stop = {});
  // A phoneme string as it is: no normalization, no phonemization.
  std::vector<float> synthesizePhonemes(std::string_view phonemes, float speed,
                                        std::uint64_t noiseSeed, std::stop_token stop = {});
  // The phonemes the whole text gives, without a sentence split.
  std::string phonemes(std::string_view text);

  // Releases the models, the vocabulary and the cached phonemizer; the front end stays ready.
  void cleanup();

 private:
  std::string phonemizeLocked(std::string_view sentence);
  std::vector<float> synthesizeChunks(const std::vector<std::string>& chunks,
                                      std::uint64_t noiseSeed, float speed,
                                      const std::stop_token& stop);
  KokoroAneEnglishPhonemizer loadEnglishPhonemizer();

  AppLogger logger_{"ParadeeManager"};
  ParadeeModelStore store_;
  mutable std::mutex mutex_;
  LexiconAssetCache englishLexiconCache_;
  std::optional<KokoroAneEnglishPhonemizer> englishPhonemizer_;
  bool englishFrontendReady_ = false;
};

}  // namespace corvane
