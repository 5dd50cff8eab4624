#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/tts/kokoro/kokoro_ane_compute_units.h"
#include "engine/tts/kokoro/kokoro_ane_synthesis_result.h"
#include "engine/tts/kokoro/kokoro_ane_variant.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_assets.h"

namespace corvane {

class KokoroAneEnglishPhonemizer;
class KokoroAneModelStore;
class LexiconAssetCache;
class MandarinCustomLexicon;

// The Kokoro engine for one language: text or ready phonemes to 24 kHz speech with a voice at a
// speed. It owns (or shares) the model store, turns text into phonemes through the variant's
// front end, cuts long phoneme strings into chunks the models take and runs each through the
// store's generation: the seven stage models or the v3 package. Its operations take its lock and
// run one at a time on the caller's thread.
class KokoroAneManager {
 public:
  using SystemVersion = KokoroAneSystemVersion;

  struct Options {
    KokoroAneVariant variant = KokoroAneVariant::english;
    // None: the variant's default voice.
    std::optional<std::string> defaultVoice;
    // The models folder; none: the synthesis cache's "Models" folder. Ignored with a store.
    std::optional<std::filesystem::path> directory;
    KokoroAneComputeUnits computeUnits = KokoroAneComputeUnits::defaultUnits();
    // The v3 generation runs only from a release pinned here; none: the seven stage models.
    // Ignored with a store, whose own generation is used.
    std::optional<KokoroAneV3Assets::Pins> v3Pins;
    // A store to share; none: the manager makes its own from the fields above.
    std::shared_ptr<KokoroAneModelStore> store;
    // Its defects are warned of; v3 checks it runs there, on which compute units.
    SystemVersion systemVersion;
  };

  // The front end's answer: the text it normalized (none when the input was taken as phonemes
  // as it stands) and the phoneme string.
  struct FrontEndResult {
    std::optional<std::string> normalizedText;
    std::string phonemes;
  };

  // English, its default voice, the cache's models folder and the system's compute units.
  KokoroAneManager();
  explicit KokoroAneManager(Options options);
  ~KokoroAneManager();
  KokoroAneManager(const KokoroAneManager&) = delete;
  KokoroAneManager& operator=(const KokoroAneManager&) = delete;

  // Loads the models, then what the variant's front end needs up front, then the voices named
  // (in name order). Throws the store's, the downloads' and the front end's errors.
  void initialize(const std::optional<std::set<std::string>>& preloadVoices = std::nullopt,
                  std::stop_token stop = {});
  bool isLoaded() const;

  KokoroAneVariant variant() const { return variant_; }
  const std::shared_ptr<KokoroAneModelStore>& store() const { return store_; }
  std::string defaultVoice() const;
  // Not checked here: an unknown voice fails at the next synthesis.
  void setDefaultVoice(std::string voice);
  void setMandarinCustomLexicon(const MandarinCustomLexicon& lexicon);
  // Word to phonemes, asked before the lexicons; the next English call uses it.
  void setEnglishCustomLexicon(std::map<std::string, std::string> lexicon);
  // Releases the models; a later call loads them again.
  void cleanup();

  // Text to speech: the variant's front end, chunks of at most 510 phonemes, each through the
  // pipeline, joined. Throws the front end's and the pipeline's errors, or
  // platform::CancellationError when `stop` is asked (before each chunk and between stages).
  KokoroAneSynthesisResult synthesizeDetailed(std::string_view text,
                                              const std::optional<std::string>& voice, float speed,
                                              std::stop_token stop = {});
  // The same as a 16-bit PCM WAV file image.
  std::vector<std::uint8_t> synthesize(std::string_view text,
                                       const std::optional<std::string>& voice, float speed,
                                       std::stop_token stop = {});
  // Phonemes as they stand, in one chunk: more than 510 scalars throws
  // KokoroAneError phonemeSequenceTooLong.
  KokoroAneSynthesisResult synthesizeDetailedFromPhonemes(std::string_view phonemes,
                                                          const std::optional<std::string>& voice,
                                                          float speed, std::stop_token stop = {});
  std::vector<std::uint8_t> synthesizeFromPhonemes(std::string_view phonemes,
                                                   const std::optional<std::string>& voice,
                                                   float speed, std::stop_token stop = {});
  KokoroAneSynthesisResult synthesizePhonemeChunk(std::string_view phonemes,
                                                  const std::optional<std::string>& normalizedText,
                                                  const std::optional<std::string>& voice,
                                                  float speed, std::stop_token stop = {});

  // Throws the front end's errors; Mandarin loads the models first (`stop` stops that load).
  FrontEndResult frontEnd(std::string_view text, std::stop_token stop = {});
  std::string phonemize(std::string_view text, std::stop_token stop = {});
  // English phonemes whatever the variant; prepares the English front end first.
  std::string phonemizeEnglish(std::string_view text);
  // Fetches the shared G2P models and the English lexicon and loads the G2P model, once.
  void prepareEnglishFrontend();

 private:
  KokoroAneSynthesisResult synthesizeDetailedLocked(std::string_view text,
                                                    const std::optional<std::string>& voice,
                                                    float speed, const std::stop_token& stop);
  KokoroAneSynthesisResult synthesizePhonemeChunkLocked(
      std::string_view phonemes, const std::optional<std::string>& normalizedText,
      const std::optional<std::string>& voice, float speed, const std::stop_token& stop);
  FrontEndResult frontEndLocked(std::string_view text, const std::stop_token& stop);
  std::string englishPhonemesLocked(std::string_view text);
  void prepareEnglishFrontendLocked();
  // Never throws: whatever is missing leaves a phonemizer with less to go on, kept only when
  // nothing was missing.
  std::shared_ptr<const KokoroAneEnglishPhonemizer> loadEnglishPhonemizer();
  std::shared_ptr<const KokoroAneEnglishPhonemizer> degradedEnglishPhonemizer(
      const std::set<std::string>& allowedPunctuation) const;
  void logEnglishLexiconUnavailable(const std::exception& error) const;

  AppLogger logger_;
  std::shared_ptr<KokoroAneModelStore> store_;
  const KokoroAneVariant variant_;
  const SystemVersion systemVersion_;

  mutable std::mutex mutex_;
  std::string defaultVoice_;
  std::shared_ptr<const KokoroAneEnglishPhonemizer> englishPhonemizer_;
  std::map<std::string, std::string> englishCustomLexicon_;
  std::unique_ptr<LexiconAssetCache> englishLexiconCache_;
  bool englishFrontendReady_ = false;
};

}  // namespace corvane
