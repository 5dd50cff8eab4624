#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/models/download_progress.h"
#include "engine/models/stream_download.h"
#include "engine/tts/inflect/inflect_constants.h"
#include "engine/tts/inflect/inflect_variant.h"
#include "engine/tts/styletts2/styletts2_phonemizer.h"
#include "platform/ml/ml_compute_units.h"

namespace corvane {

class InflectModelStore;
class InflectSynthesizer;

// English speech at 24 kHz through phonemes and durations: text is phonemized by the shared
// English front end, phoneme text is cut into chunks the encoder holds, each chunk spoken with
// its own seed and the chunks joined by pauses that follow their closing punctuation. One
// operation at a time: cleanup() waits for a running synthesis.
class InflectManager {
 public:
  static constexpr int sampleRate = InflectConstants::sampleRate;

  // Without a G2P function the process-wide English model is used (and loaded at initialize).
  InflectManager(InflectVariant variant, std::optional<std::filesystem::path> directory,
                 platform::ml::MLComputeUnits computeUnits, float noiseScale, float speed,
                 StyleTTS2Phonemizer::GraphemeToPhoneme graphemeToPhoneme = {});
  ~InflectManager();

  // A manager with the default noise scale and speed, initialized. Throws what initialize()
  // throws.
  static std::unique_ptr<InflectManager> downloadAndCreate(
      InflectVariant variant, std::optional<std::filesystem::path> directory,
      platform::ml::MLComputeUnits computeUnits);

  bool isAvailable() const { return available_.load(); }

  // Finds or downloads the models and loads the encoder, then the English front end. A front
  // end that cannot be had is a warning: phoneme synthesis works and text goes to the G2P
  // model word by word. A second call returns at once. Throws the store's errors.
  void initialize(const ProgressHandler& progressHandler = {}, const TransferContext& context = {});

  // Throws InflectError notInitialized, phonemizationFailed, and what synthesizeIpa throws.
  std::vector<float> synthesize(std::string_view text, std::uint64_t noiseSeed,
                                std::stop_token stop = {});
  // Chunk i is spoken with noiseSeed + i. Throws InflectError notInitialized,
  // inputProcessingFailed for input without a speakable symbol, a chunk's synthesis errors
  // (the audio of earlier chunks is dropped), or platform::CancellationError between chunks.
  std::vector<float> synthesizeIpa(std::string_view ipa, std::uint64_t noiseSeed,
                                   std::stop_token stop = {});

  // Releases the models and the front end; initialize() may be called again.
  void cleanup();

  // Samples of silence after a chunk, chosen by its last character once spaces and tabs are
  // trimmed.
  static int pauseSamplesAfter(std::string_view chunk);

 private:
  void loadFrontEndLocked();
  std::vector<float> synthesizeIpaLocked(std::string_view ipa, std::uint64_t noiseSeed,
                                         const std::stop_token& stop) const;

  AppLogger logger_{"InflectManager"};
  const InflectVariant variant_;
  const std::optional<std::filesystem::path> directory_;
  const platform::ml::MLComputeUnits computeUnits_;
  const float noiseScale_;
  const float speed_;
  const StyleTTS2Phonemizer::GraphemeToPhoneme graphemeToPhoneme_;

  mutable std::mutex mutex_;
  std::shared_ptr<InflectModelStore> store_;
  std::unique_ptr<InflectSynthesizer> synthesizer_;
  std::optional<StyleTTS2Phonemizer> phonemizer_;
  std::atomic<bool> available_ = false;
};

}  // namespace corvane
