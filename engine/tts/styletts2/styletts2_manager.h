#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/tts/styletts2/styletts2_constants.h"
#include "engine/tts/styletts2/styletts2_phonemizer.h"
#include "platform/ml/ml_compute_units.h"

namespace corvane {

class StyleTTS2MelExtractor;
class StyleTTS2ModelStore;
class StyleTTS2Synthesizer;

// English speech at 24 kHz in the style of a reference recording: from text (phonemized and cut
// into pieces the largest bucket holds), from IPA, from token ids, or from token ids and a ready
// reference mel. One operation at a time: cleanup() waits for a running synthesis.
class StyleTTS2Manager {
 public:
  struct ReferenceMel {
    std::vector<float> mel;
    std::int64_t frames = 0;
  };

  // Without a G2P function the process-wide English model is used (and loaded at initialize).
  StyleTTS2Manager(std::optional<std::filesystem::path> directory,
                   platform::ml::MLComputeUnits computeUnits,
                   StyleTTS2Phonemizer::GraphemeToPhoneme graphemeToPhoneme = {});
  ~StyleTTS2Manager();

  static std::unique_ptr<StyleTTS2Manager> create(std::optional<std::filesystem::path> directory,
                                                  platform::ml::MLComputeUnits computeUnits);

  bool isAvailable() const;
  // Fetches and loads the models, the shared G2P assets and the lexicon cache. A lexicon that
  // cannot be loaded is a warning: the phonemizer then asks the G2P model for every word.
  void initialize();

  std::vector<float> synthesize(const std::string& text,
                                const std::filesystem::path& referenceAudio, std::uint64_t seed = 0,
                                float alpha = StyleTTS2Constants::defaultAlpha,
                                float beta = StyleTTS2Constants::defaultBeta);
  std::vector<float> synthesizeIpa(const std::string& ipa,
                                   const std::filesystem::path& referenceAudio,
                                   std::uint64_t seed = 0,
                                   float alpha = StyleTTS2Constants::defaultAlpha,
                                   float beta = StyleTTS2Constants::defaultBeta);
  std::vector<float> synthesizeTokenIds(const std::vector<std::int32_t>& tokenIds,
                                        const std::filesystem::path& referenceAudio,
                                        std::uint64_t seed = 0,
                                        float alpha = StyleTTS2Constants::defaultAlpha,
                                        float beta = StyleTTS2Constants::defaultBeta);
  std::vector<float> synthesizeTokenIds(const std::vector<std::int32_t>& tokenIds,
                                        const ReferenceMel& referenceMel, std::uint64_t seed = 0,
                                        float alpha = StyleTTS2Constants::defaultAlpha,
                                        float beta = StyleTTS2Constants::defaultBeta);
  // The log-mel of a reference recording, to speak many texts in one voice.
  ReferenceMel referenceMel(const std::filesystem::path& referenceAudio);

  void cleanup();

 private:
  ReferenceMel referenceMelLocked(const std::filesystem::path& referenceAudio) const;

  AppLogger logger_{"StyleTTS2Manager"};
  const std::optional<std::filesystem::path> directory_;
  const platform::ml::MLComputeUnits computeUnits_;
  const StyleTTS2Phonemizer::GraphemeToPhoneme graphemeToPhoneme_;

  mutable std::mutex mutex_;
  std::shared_ptr<StyleTTS2ModelStore> store_;
  std::optional<StyleTTS2Phonemizer> phonemizer_;
  std::unique_ptr<StyleTTS2MelExtractor> melExtractor_;
  std::unique_ptr<StyleTTS2Synthesizer> synthesizer_;
};

}  // namespace corvane
