#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/foundation/app_logger.h"
#include "engine/tts/kokoro/kokoro_ane_compute_units.h"
#include "engine/tts/kokoro/kokoro_ane_synthesizer.h"
#include "engine/tts/kokoro/kokoro_ane_variant.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_assets.h"
#include "engine/tts/kokoro/v3/kokoro_ane_version.h"

namespace platform::clock {
class Clock;
}  // namespace platform::clock

namespace platform::ml {
class MLModel;
struct MLModelConfiguration;
}  // namespace platform::ml

namespace corvane {

class FrenchG2P;
class JapaneseG2P;
struct KokoroAneLexicon;
class MandarinCustomLexicon;
class MandarinG2P;
class MandarinG2pwModel;
class KokoroAneV3Loader;
class KokoroAneV3Pipeline;
class KokoroAneVocab;
class KokoroAneVoicePack;

// Everything the Kokoro engine loads from disk for one variant: the seven stage models or the v3
// package, the phoneme vocabulary and the voice packs. Loads once; concurrent callers share the one
// load, which runs outside the store's lock, and `unload` empties it again. Models, vocabulary and
// packs are handed out as shared values, so predictions run outside the store.
class KokoroAneModelStore {
 public:
  using StageModelLoader = std::function<std::shared_ptr<platform::ml::MLModel>(
      const std::filesystem::path& bundle, const platform::ml::MLModelConfiguration&)>;

  // The seven stage models. No directory: the synthesis cache's models folder. The loader
  // defaults to MLModel::load; the clock (default: the suspending clock) times the Spanish
  // lexicon's retry pause.
  KokoroAneModelStore(std::optional<std::filesystem::path> directory,
                      KokoroAneComputeUnits computeUnits, KokoroAneVariant variant,
                      StageModelLoader loader = {}, platform::clock::Clock* clock = nullptr);
  // The v3 package of the release `pins` names, for English, Mandarin or Japanese on a system
  // that runs it; the clock also times the downloads' retry pauses.
  KokoroAneModelStore(std::optional<std::filesystem::path> directory,
                      KokoroAneComputeUnits computeUnits, KokoroAneVariant variant,
                      KokoroAneV3Assets::Pins pins, KokoroAneSystemVersion system = {},
                      platform::clock::Clock* clock = nullptr);
  ~KokoroAneModelStore();
  KokoroAneModelStore(const KokoroAneModelStore&) = delete;
  KokoroAneModelStore& operator=(const KokoroAneModelStore&) = delete;

  // Downloads what is missing, loads the models and the vocabulary and commits them together,
  // then loads the default voice (a v3 load commits the voice with them). A caller that finds a
  // load running waits for it and gets its outcome. Throws the downloader's, the model
  // runtime's and the vocabulary's errors, KokoroAneError modelNotLoaded for a missing bundle,
  // inputProcessingFailed when v3 cannot run here (system, language, compute units), the v3
  // package's errors, or platform::CancellationError when `stop` or `unload` stops the load; a
  // failed load commits nothing.
  void loadIfNeeded(std::stop_token stop = {});
  void unload();
  bool isLoaded() const;

  // Throw KokoroAneError modelNotLoaded when not loaded.
  std::shared_ptr<platform::ml::MLModel> model(KokoroAneStage stage) const;
  std::shared_ptr<const KokoroAneVocab> vocabulary() const;
  // The lookup the synthesizer asks before each stage.
  KokoroAneStageModels stageModels() const;
  // One chunk through the loaded v3 package, the style being the voice's row as stored
  // (timbre, then styleS). Throws KokoroAneError modelNotLoaded("ANE-v3") before a v3 load,
  // the pipeline's errors unchanged, or platform::CancellationError when `stop` is asked.
  KokoroAneSynthesisResult synthesizeV3(std::span<const std::int32_t> inputIds,
                                        std::span<const float> styleS,
                                        std::span<const float> styleTimbre, float speed,
                                        std::stop_token stop = {}) const;
  // Fetched on first use and kept until unload.
  std::shared_ptr<const KokoroAneVoicePack> voicePack(const std::string& voice);

  // The French front end over the shared French lexicon cache, with the multilingual model
  // for words the lexicon lacks; built once until unload. Throws KokoroAneError
  // inputProcessingFailed on a store of another variant, or the download's or the lexicon's
  // error. A cached lexicon that cannot be read is removed, so the next call fetches it anew.
  std::shared_ptr<FrenchG2P> loadFrenchG2P();
  // The Spanish lexicon, or the empty one (with a warning) when it is unavailable; after a
  // failure the next 300 s answer empty at once. Never throws.
  std::shared_ptr<const KokoroAneLexicon> loadSpanishLexicon();
  // The Mandarin front end over the pinyin dictionaries, with the jieba HMM and the g2pW model
  // when their files are usable; built once until unload. Throws KokoroAneError
  // inputProcessingFailed on another variant, modelNotLoaded before the models are loaded, or
  // the dictionaries' errors (an unreadable dictionary is removed so that it is fetched anew).
  std::shared_ptr<MandarinG2P> loadMandarinG2P();
  // The Japanese front end over the MeCab dictionaries and the word list, built once until
  // unload. Unlike Mandarin it needs no loaded models: before a load it looks in the models
  // folder's Japanese repository folder. Throws KokoroAneError inputProcessingFailed on another
  // variant, or the download's and the dictionaries' errors; a cached file that fails its check
  // is fetched anew.
  std::shared_ptr<JapaneseG2P> loadJapaneseG2P();
  // Nothing when the g2pW files are unavailable or unusable.
  std::shared_ptr<MandarinG2pwModel> loadG2pwModel(
      const std::filesystem::path& repositoryFolder) const;
  // Kept across unload; a loaded front end is replaced by a copy that uses it, so callers
  // holding the previous one are not disturbed.
  void setMandarinCustomLexicon(const MandarinCustomLexicon& lexicon);

  KokoroAneVariant variant() const { return variant_; }
  KokoroAneVersion version() const { return version_; }
  const KokoroAneComputeUnits& computeUnits() const { return computeUnits_; }
  const std::optional<std::filesystem::path>& directory() const { return directory_; }
  std::optional<std::filesystem::path> repoDirectory() const;

 private:
  struct LoadingTask;
  struct LoadedModels;

  LoadedModels loadModels(const std::stop_token& stop) const;
  LoadedModels loadV3(const std::stop_token& stop) const;
  std::filesystem::path voiceFile(const std::string& voice,
                                  const std::filesystem::path& folder) const;
  // The shared folder's lexicon cache `name`, removed again when it cannot be read.
  KokoroAneLexicon loadLexiconCache(std::string_view name) const;
  void runLoad(const std::shared_ptr<LoadingTask>& task, std::stop_token callerStop);
  bool isLoadedLocked() const;

  AppLogger logger_;
  const std::optional<std::filesystem::path> directory_;
  const KokoroAneComputeUnits computeUnits_;
  const KokoroAneVariant variant_;
  const KokoroAneVersion version_;
  const StageModelLoader loader_;
  platform::clock::Clock& clock_;
  const std::optional<KokoroAneV3Assets::Pins> v3Pins_;
  const KokoroAneSystemVersion system_;
  // Present for v3: it fetches, verifies and loads the package, once.
  const std::unique_ptr<KokoroAneV3Loader> v3Loader_;

  mutable std::mutex mutex_;
  std::shared_ptr<LoadingTask> loadingTask_;
  std::map<KokoroAneStage, std::shared_ptr<platform::ml::MLModel>> models_;
  std::shared_ptr<KokoroAneV3Pipeline> v3Pipeline_;
  std::shared_ptr<const KokoroAneVocab> vocab_;
  std::map<std::string, std::shared_ptr<const KokoroAneVoicePack>> voicePacks_;
  std::optional<std::filesystem::path> repoDirectory_;
  std::shared_ptr<FrenchG2P> frenchG2P_;
  std::shared_ptr<MandarinG2P> mandarinG2P_;
  std::shared_ptr<JapaneseG2P> japaneseG2P_;
  std::shared_ptr<const MandarinCustomLexicon> mandarinCustomLexicon_;
  std::shared_ptr<const KokoroAneLexicon> spanishLexiconCache_;
  std::optional<std::chrono::nanoseconds> spanishLexiconRetryAfter_;
};

}  // namespace corvane
