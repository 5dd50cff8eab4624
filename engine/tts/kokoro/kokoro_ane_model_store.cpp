#include "engine/tts/kokoro/kokoro_ane_model_store.h"

#include <charconv>
#include <chrono>
#include <exception>
#include <future>
#include <system_error>

#include "engine/tts/frontend/french_g2p.h"
#include "engine/tts/frontend/kokoro_ane_lexicon.h"
#include "engine/tts/frontend/kokoro_ane_vocab.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_loaded_models.h"
#include "engine/tts/kokoro/kokoro_ane_resource_downloader.h"
#include "engine/tts/kokoro/kokoro_ane_voice_pack.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_loader.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_pipeline.h"
#include "platform/clock/clock.h"
#include "platform/error/error.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_model_configuration.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

// One load in progress. Unload detaches it and stops it, so a later loadIfNeeded starts
// afresh instead of inheriting a cancelled load.
struct KokoroAneModelStore::LoadingTask {
  std::promise<void> promise;
  std::shared_future<void> done = promise.get_future().share();
  std::stop_source stop;
};

KokoroAneModelStore::KokoroAneModelStore(std::optional<fs::path> directory,
                                         KokoroAneComputeUnits computeUnits,
                                         KokoroAneVariant variant, StageModelLoader loader,
                                         platform::clock::Clock* clock)
    : logger_("KokoroAneModelStore"),
      directory_(std::move(directory)),
      computeUnits_(computeUnits),
      variant_(variant),
      version_(KokoroAneVersion::legacy),
      loader_(loader ? std::move(loader)
                     : StageModelLoader([](const fs::path& bundle,
                                           const platform::ml::MLModelConfiguration& config) {
                         return platform::ml::MLModel::load(bundle, config);
                       })),
      clock_(clock != nullptr ? *clock : platform::clock::suspendingClock()) {}

KokoroAneModelStore::KokoroAneModelStore(std::optional<fs::path> directory,
                                         KokoroAneComputeUnits computeUnits,
                                         KokoroAneVariant variant, KokoroAneV3Assets::Pins pins,
                                         KokoroAneSystemVersion system,
                                         platform::clock::Clock* clock)
    : logger_("KokoroAneModelStore"),
      directory_(std::move(directory)),
      computeUnits_(computeUnits),
      variant_(variant),
      version_(KokoroAneVersion::v3),
      clock_(clock != nullptr ? *clock : platform::clock::suspendingClock()),
      v3Pins_(pins),
      system_(system),
      v3Loader_(
          std::make_unique<KokoroAneV3Loader>(variant, directory_, std::move(pins), &clock_)) {}

KokoroAneModelStore::~KokoroAneModelStore() = default;

bool KokoroAneModelStore::isLoadedLocked() const {
  const bool complete = version_ == KokoroAneVersion::v3
                            ? v3Pipeline_ != nullptr
                            : models_.size() == KokoroAneStages::allCases().size();
  return complete && vocab_ != nullptr;
}

bool KokoroAneModelStore::isLoaded() const {
  const std::lock_guard lock(mutex_);
  return isLoadedLocked();
}

void KokoroAneModelStore::loadIfNeeded(std::stop_token stop) {
  std::shared_ptr<LoadingTask> task;
  bool creator = false;
  {
    const std::lock_guard lock(mutex_);
    if (isLoadedLocked()) return;
    if (loadingTask_) {
      task = loadingTask_;
    } else {
      task = std::make_shared<LoadingTask>();
      loadingTask_ = task;
      creator = true;
    }
  }
  if (creator) runLoad(task, std::move(stop));
  task->done.get();
}

void KokoroAneModelStore::runLoad(const std::shared_ptr<LoadingTask>& task,
                                  std::stop_token callerStop) {
  const std::stop_callback forwardStop(callerStop, [&task] { task->stop.request_stop(); });
  std::exception_ptr failure;
  bool committed = false;
  try {
    LoadedModels loaded = loadModels(task->stop.get_token());
    // The stop check and the commit under one lock: an unload either comes before and stops
    // the commit, or after and empties what was committed.
    const std::lock_guard lock(mutex_);
    if (task->stop.stop_requested()) throw platform::CancellationError();
    models_ = std::move(loaded.models);
    v3Pipeline_ = std::move(loaded.v3Pipeline);
    vocab_ = std::move(loaded.vocab);
    if (loaded.defaultVoice) {
      voicePacks_[std::string(KokoroAneVariants::defaultVoice(variant_))] =
          std::move(loaded.defaultVoice);
    }
    repoDirectory_ = std::move(loaded.folder);
    committed = true;
  } catch (...) {
    failure = std::current_exception();
  }
  if (committed) {
    try {
      voicePack(std::string(KokoroAneVariants::defaultVoice(variant_)));
    } catch (...) {
      failure = std::current_exception();
    }
  }
  {
    const std::lock_guard lock(mutex_);
    if (loadingTask_ == task) loadingTask_.reset();
  }
  if (failure) {
    task->promise.set_exception(failure);
  } else {
    task->promise.set_value();
  }
}

KokoroAneModelStore::LoadedModels KokoroAneModelStore::loadModels(
    const std::stop_token& stop) const {
  if (version_ == KokoroAneVersion::v3) return loadV3(stop);
  LoadedModels loaded;
  loaded.folder = KokoroAneResourceDownloader::ensureModels(variant_, directory_);
  if (stop.stop_requested()) throw platform::CancellationError();
  logger_.info("Loading 7 KokoroAne CoreML models from " + loaded.folder.string() + "...");
  const auto start = Clock::now();
  for (const KokoroAneStage stage : KokoroAneStages::allCases()) {
    const std::string name(KokoroAneStages::modelFileName(stage));
    const fs::path bundle = loaded.folder / name;
    std::error_code error;
    if (!fs::exists(bundle, error)) throw KokoroAneError::modelNotLoaded(name);
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits_.forStage(stage);
    configuration.allowLowPrecisionAccumulationOnGPU = true;
    const auto modelStart = Clock::now();
    loaded.models[stage] = loader_(bundle, configuration);
    logger_.info("  loaded " + name + " in " +
                 platform::text::fixedPointText(millisecondsSince(modelStart), 0) + " ms");
    if (stop.stop_requested()) throw platform::CancellationError();
  }
  logger_.info("All 7 KokoroAne models loaded in " +
               platform::text::fixedPointText(millisecondsSince(start) / 1000, 2) + "s");
  auto vocab =
      std::make_shared<const KokoroAneVocab>(KokoroAneVocab::load(loaded.folder / "vocab.json"));
  logger_.info("Loaded vocab (" + std::to_string(vocab->map().size()) + " entries)");
  loaded.vocab = std::move(vocab);
  return loaded;
}

void KokoroAneModelStore::unload() {
  const std::lock_guard lock(mutex_);
  if (loadingTask_) {
    loadingTask_->stop.request_stop();
    loadingTask_.reset();
  }
  models_.clear();
  v3Pipeline_.reset();
  if (v3Loader_) v3Loader_->unload();
  vocab_.reset();
  voicePacks_.clear();
  repoDirectory_.reset();
  frenchG2P_.reset();
  mandarinG2P_.reset();
  japaneseG2P_.reset();
  spanishLexiconCache_.reset();
  spanishLexiconRetryAfter_.reset();
}

std::shared_ptr<platform::ml::MLModel> KokoroAneModelStore::model(KokoroAneStage stage) const {
  const std::lock_guard lock(mutex_);
  const auto found = models_.find(stage);
  if (found == models_.end()) {
    throw KokoroAneError::modelNotLoaded(std::string(KokoroAneStages::modelFileName(stage)));
  }
  return found->second;
}

std::shared_ptr<const KokoroAneVocab> KokoroAneModelStore::vocabulary() const {
  const std::lock_guard lock(mutex_);
  if (!vocab_) throw KokoroAneError::modelNotLoaded("vocab.json");
  return vocab_;
}

KokoroAneStageModels KokoroAneModelStore::stageModels() const {
  return [this](KokoroAneStage stage) -> std::shared_ptr<platform::ml::MLModel> {
    const std::lock_guard lock(mutex_);
    const auto found = models_.find(stage);
    return found == models_.end() ? nullptr : found->second;
  };
}

std::optional<fs::path> KokoroAneModelStore::repoDirectory() const {
  const std::lock_guard lock(mutex_);
  return repoDirectory_;
}

std::shared_ptr<const KokoroAneVoicePack> KokoroAneModelStore::voicePack(const std::string& voice) {
  fs::path folder;
  {
    const std::lock_guard lock(mutex_);
    if (const auto found = voicePacks_.find(voice); found != voicePacks_.end()) {
      return found->second;
    }
    if (!repoDirectory_) throw KokoroAneError::modelNotLoaded("voice pack (repo not initialized)");
    folder = *repoDirectory_;
  }
  // Fetching and reading run outside the lock; a pack that arrives twice is kept once.
  const fs::path file = voiceFile(voice, folder);
  auto pack = std::make_shared<const KokoroAneVoicePack>(KokoroAneVoicePack::load(file));
  const std::lock_guard lock(mutex_);
  if (repoDirectory_ != folder) throw platform::CancellationError();
  const auto [entry, inserted] = voicePacks_.emplace(voice, std::move(pack));
  if (inserted) logger_.info("Loaded voice pack '" + voice + "'");
  return entry->second;
}

}  // namespace corvane
