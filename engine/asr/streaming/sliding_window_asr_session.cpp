#include "engine/asr/streaming/sliding_window_asr_session.h"

#include "engine/asr/parakeet/asr_models.h"
#include "engine/asr/streaming/sliding_window_asr_error.h"
#include "engine/asr/streaming/sliding_window_asr_manager.h"
#include "engine/asr/streaming/streaming_asr_manager.h"
#include "engine/asr/streaming/streaming_variant_factory.h"

namespace corvane {

namespace {

AsrModels downloadedParakeetModels() {
  const auto folder = AsrModels::download(std::nullopt, false, AsrModelVersion::v3);
  return AsrModels::load(folder, std::nullopt, AsrModelVersion::v3);
}

std::string sourceName(AudioSource source) { return std::string(caseName(source)); }

std::shared_ptr<StreamingAsrManager> variantManager(StreamingModelVariant variant) {
  return makeManager(variant);
}

}  // namespace

SlidingWindowAsrSession::SlidingWindowAsrSession(ModelLoader loadModels, EngineFactory makeEngine)
    : loadModels_(loadModels ? std::move(loadModels) : ModelLoader(downloadedParakeetModels)),
      makeEngine_(makeEngine ? std::move(makeEngine) : EngineFactory(variantManager)) {
  logger_.info("Created new SlidingWindowAsrSession");
}

SlidingWindowAsrSession::~SlidingWindowAsrSession() = default;

void SlidingWindowAsrSession::initialize() {
  {
    const std::lock_guard lock(mutex_);
    if (loadedModels_) {
      logger_.info("Models already loaded, skipping initialization");
      return;
    }
  }
  logger_.info("Loading ASR models for session...");
  auto models = std::make_shared<const AsrModels>(loadModels_());
  {
    const std::lock_guard lock(mutex_);
    if (!loadedModels_) loadedModels_ = std::move(models);
  }
  logger_.info("ASR models loaded successfully");
}

std::shared_ptr<SlidingWindowAsrManager> SlidingWindowAsrSession::createStream(
    AudioSource source, const SlidingWindowAsrConfig& config) {
  std::shared_ptr<const AsrModels> models;
  {
    const std::lock_guard lock(mutex_);
    if (const auto existing = streams_.find(source); existing != streams_.end()) {
      logger_.warning("Stream already exists for source: " + sourceName(source) +
                      ". Returning existing stream.");
      return existing->second;
    }
    models = loadedModels_;
  }
  if (!models) {
    initialize();
    const std::lock_guard lock(mutex_);
    models = loadedModels_;
    if (!models) throw SlidingWindowAsrError::modelsNotLoaded();
  }
  logger_.info("Creating new stream for source: " + sourceName(source));
  auto recognizer = std::make_shared<SlidingWindowAsrManager>(config);
  recognizer->loadModelsWithProvided(*models);
  recognizer->start(source);

  const std::lock_guard lock(mutex_);
  if (const auto existing = streams_.find(source); existing != streams_.end()) {
    logger_.warning("Stream already exists for source: " + sourceName(source) +
                    ". Returning existing stream.");
    recognizer->cancel();
    return existing->second;
  }
  streams_[source] = recognizer;
  return recognizer;
}

std::shared_ptr<SlidingWindowAsrManager> SlidingWindowAsrSession::getStream(
    AudioSource source) const {
  const std::lock_guard lock(mutex_);
  const auto found = streams_.find(source);
  return found != streams_.end() ? found->second : nullptr;
}

void SlidingWindowAsrSession::removeStream(AudioSource source) {
  const std::lock_guard lock(mutex_);
  if (streams_.erase(source) > 0) {
    logger_.info("Removed stream for source: " + sourceName(source));
  }
}

std::map<AudioSource, std::shared_ptr<SlidingWindowAsrManager>>
SlidingWindowAsrSession::activeStreams() const {
  const std::lock_guard lock(mutex_);
  return streams_;
}

std::shared_ptr<StreamingAsrManager> SlidingWindowAsrSession::createEngine(
    StreamingModelVariant variant, AudioSource source) {
  {
    const std::lock_guard lock(mutex_);
    if (const auto existing = engines_.find(source); existing != engines_.end()) {
      logger_.warning("Engine already exists for source: " + sourceName(source) +
                      ". Returning existing engine.");
      return existing->second;
    }
  }
  logger_.info("Creating " + std::string(displayName(variant)) +
               " engine for source: " + sourceName(source));
  std::shared_ptr<StreamingAsrManager> engine = makeEngine_(variant);
  engine->loadModels();

  const std::lock_guard lock(mutex_);
  if (const auto existing = engines_.find(source); existing != engines_.end()) {
    logger_.warning("Engine already exists for source: " + sourceName(source) +
                    ". Returning existing engine.");
    engine->cleanup();
    return existing->second;
  }
  engines_[source] = engine;
  return engine;
}

std::shared_ptr<StreamingAsrManager> SlidingWindowAsrSession::getEngine(AudioSource source) const {
  const std::lock_guard lock(mutex_);
  const auto found = engines_.find(source);
  return found != engines_.end() ? found->second : nullptr;
}

void SlidingWindowAsrSession::removeEngine(AudioSource source) {
  const std::lock_guard lock(mutex_);
  if (engines_.erase(source) > 0) {
    logger_.info("Removed engine for source: " + sourceName(source));
  }
}

void SlidingWindowAsrSession::cleanup() {
  logger_.info("Cleaning up SlidingWindowAsrSession...");
  std::map<AudioSource, std::shared_ptr<SlidingWindowAsrManager>> streams;
  std::map<AudioSource, std::shared_ptr<StreamingAsrManager>> engines;
  {
    const std::lock_guard lock(mutex_);
    streams = std::move(streams_);
    engines = std::move(engines_);
    streams_.clear();
    engines_.clear();
    loadedModels_.reset();
  }
  for (const auto& [source, recognizer] : streams) {
    recognizer->cancel();
    logger_.info("Cancelled stream for source: " + sourceName(source));
  }
  for (const auto& [source, engine] : engines) {
    try {
      engine->reset();
    } catch (const std::exception& error) {
      logger_.warning(std::string("Engine reset failed during cleanup: ") + error.what());
    }
    logger_.info("Reset engine for source: " + sourceName(source));
  }
  logger_.info("SlidingWindowAsrSession cleanup complete");
}

}  // namespace corvane
