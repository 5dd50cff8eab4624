#include "engine/diarization/sortformer/sortformer_diarizer.h"

#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include "engine/diarization/sortformer/sortformer_error.h"
#include "engine/diarization/sortformer/sortformer_log_text.h"
#include "engine/foundation/audio_converter.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

DiarizerTimelineConfig sortformerTimelineConfig(DiarizerTimelineConfig config,
                                                const SortformerConfig& sortformer) {
  config.numSpeakers = sortformer.numSpeakers;
  return config;
}

}  // namespace

SortformerDiarizer::SortformerDiarizer(SortformerConfig config,
                                       const DiarizerTimelineConfig& timelineConfig)
    : config_(std::move(config)),
      logger_("SortformerDiarizerPipeline"),
      stateUpdater_(config_),
      timeline_(sortformerTimelineConfig(timelineConfig, config_)),
      state_(config_),
      features_(config_) {}

SortformerDiarizer::~SortformerDiarizer() = default;

void SortformerDiarizer::initialize(const std::filesystem::path& mainModelPath,
                                    std::optional<platform::ml::MLComputeUnits> computeUnits) {
  logger_.info("Initializing Sortformer diarizer (combined pipeline mode)");
  SortformerModels models = SortformerModels::load(config_, mainModelPath, computeUnits);
  checkEmbeddedConfig(models);
  const double duration = models.compilationDuration();
  {
    std::lock_guard guard(lock_);
    installModels(std::move(models));
  }
  logger_.info("Sortformer initialized in " + sortformerFixedDecimals(duration, 2) + "s");
}

void SortformerDiarizer::initialize(SortformerModels models) {
  checkEmbeddedConfig(models);
  std::lock_guard guard(lock_);
  installModels(std::move(models));
  logger_.info("Sortformer initialized with pre-loaded models");
}

void SortformerDiarizer::installModels(SortformerModels models) {
  models_.emplace(std::move(models));
  state_ = SortformerStreamingState(config_);
  resetSession(false);
}

void SortformerDiarizer::checkEmbeddedConfig(const SortformerModels& models) const {
  const auto embedded = models.embeddedConfig();
  if (!embedded) return;
  const SortformerModels::EmbeddedConfig own{config_.chunkLen, config_.chunkLeftContext,
                                             config_.chunkRightContext, config_.fifoLen,
                                             config_.spkcacheLen};
  if (*embedded == own) return;
  const auto geometry = [](const SortformerModels::EmbeddedConfig& value) {
    return "(chunkLen=" + platform::text::integerText(value.chunkLen) +
           ", leftCtx=" + platform::text::integerText(value.chunkLeftContext) +
           ", rightCtx=" + platform::text::integerText(value.chunkRightContext) +
           ", fifoLen=" + platform::text::integerText(value.fifoLen) +
           ", spkcacheLen=" + platform::text::integerText(value.spkcacheLen) + ")";
  };
  logger_.error(
      "Sortformer config mismatch — diarizer config does not match the loaded model. This "
      "produces incorrect and much slower diarization (issue #726). diarizer" +
      geometry(own) + " vs model" + geometry(*embedded) +
      ". Construct SortformerDiarizer with the SortformerConfig matching the model variant.");
}

bool SortformerDiarizer::isAvailable() const {
  std::lock_guard guard(lock_);
  return models_.has_value();
}

std::int64_t SortformerDiarizer::numFramesProcessed() const {
  std::lock_guard guard(lock_);
  return numFramesProcessed_;
}

SortformerStreamingState SortformerDiarizer::state() const {
  std::lock_guard guard(lock_);
  return state_;
}

std::vector<float> SortformerDiarizer::resampled(
    std::span<const float> samples, std::optional<std::int64_t> sourceSampleRate) const {
  if (!sourceSampleRate || *sourceSampleRate == config_.sampleRate) {
    return std::vector<float>(samples.begin(), samples.end());
  }
  if (samples.empty()) return {};
  const AudioConverter converter(static_cast<double>(config_.sampleRate));
  return converter.resample(samples, static_cast<double>(*sourceSampleRate),
                            static_cast<double>(config_.sampleRate));
}

void SortformerDiarizer::requireModel() const {
  if (!models_) throw SortformerError(SortformerErrorKind::notInitialized);
}

void SortformerDiarizer::bufferAudio(std::span<const float> samples) {
  if (features_.inputExhausted()) {
    if (!warnedDroppedAudio_) {
      warnedDroppedAudio_ = true;
      logger_.warning(
          "Audio added after finalizeSession is ignored; call reset() to start a new session");
    }
    return;
  }
  features_.append(samples);
}

void SortformerDiarizer::addAudio(std::span<const float> samples,
                                  std::optional<std::int64_t> sourceSampleRate) {
  std::lock_guard guard(lock_);
  if (features_.inputExhausted()) {
    bufferAudio({});
    return;
  }
  bufferAudio(resampled(samples, sourceSampleRate));
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::process() {
  DiarizerTimelineUpdate update;
  if (!process(update)) return std::nullopt;
  return update;
}

bool SortformerDiarizer::process(DiarizerTimelineUpdate& update) {
  std::lock_guard guard(lock_);
  return processLocked(update);
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::processSamples(
    std::span<const float> samples, std::optional<std::int64_t> sourceSampleRate) {
  DiarizerTimelineUpdate update;
  if (!processSamples(samples, sourceSampleRate, update)) return std::nullopt;
  return update;
}

bool SortformerDiarizer::processSamples(std::span<const float> samples,
                                        std::optional<std::int64_t> sourceSampleRate,
                                        DiarizerTimelineUpdate& update) {
  if (sourceSampleRate && *sourceSampleRate != config_.sampleRate) {
    const std::vector<float> converted = resampled(samples, sourceSampleRate);
    std::lock_guard guard(lock_);
    bufferAudio(converted);
    return processLocked(update);
  }
  std::lock_guard guard(lock_);
  bufferAudio(samples);
  return processLocked(update);
}

void SortformerDiarizer::runChunk(std::span<const float> features, std::int64_t melFrames,
                                  std::int64_t leftContextFrames, std::int64_t rightContextFrames,
                                  ChunkPass& pass) {
  const std::int64_t factor = config_.subsamplingFactor;
  SortformerModels::MainModelOutput& output = output_;
  models_->runMainModel(features, melFrames, state_.spkcache, state_.spkcacheLength, state_.fifo,
                        state_.fifoLength, output);
  const std::size_t kept = static_cast<std::size_t>(std::max<std::int64_t>(output.chunkLength, 0) *
                                                    config_.preEncoderDims);
  if (output.chunkEmbeddings.size() > kept) output.chunkEmbeddings.resize(kept);
  // A short tail chunk has fewer context frames than a full one: count what is there.
  const std::int64_t left = (leftContextFrames + factor / 2) / factor;
  const std::int64_t right = (rightContextFrames + factor - 1) / factor;
  StreamingUpdateResult& result = update_;
  stateUpdater_.streamingUpdate(state_, output.chunkEmbeddings, output.predictions, left, right,
                                result, compression_);
  pass.confirmed.insert(pass.confirmed.end(), result.confirmed.begin(), result.confirmed.end());
  pass.tentative.assign(result.tentative.begin(), result.tentative.end());
  ++diarizerChunkIndex_;
}

void SortformerDiarizer::runAvailableChunks(ChunkPass& pass) {
  // A chunk is taken only once it ran, so one that fails is run again by the next call.
  while (const auto chunk = features_.peekChunk()) {
    runChunk(chunk->features, chunk->melFrames, chunk->leftContextFrames, chunk->rightContextFrames,
             pass);
    features_.consumeChunk();
  }
}

bool SortformerDiarizer::deliver(const ChunkPass& pass, DiarizerTimelineUpdate& update) {
  if (pass.confirmed.empty()) return false;
  // The chunk is built in the update itself, so its lists keep their storage from call to call.
  DiarizerChunkResult& chunk = update.chunkResult;
  chunk.finalizedPredictions.assign(pass.confirmed.begin(), pass.confirmed.end());
  chunk.finalizedFrameCount =
      static_cast<std::int64_t>(pass.confirmed.size()) / config_.numSpeakers;
  chunk.startFrame = numFramesProcessed_;
  chunk.tentativePredictions.assign(pass.tentative.begin(), pass.tentative.end());
  chunk.tentativeFrameCount =
      static_cast<std::int64_t>(pass.tentative.size()) / config_.numSpeakers;
  timeline_.withLock([&](DiarizerTimeline::Locked& locked) { locked.applyChunk(chunk, update); });
  // Counted once the timeline holds the frames, so a refused chunk does not shift later ones.
  numFramesProcessed_ += chunk.finalizedFrameCount;
  return true;
}

bool SortformerDiarizer::processLocked(DiarizerTimelineUpdate& update) {
  requireModel();
  ChunkPass& pass = pass_;
  pass.confirmed.clear();
  pass.tentative.clear();
  try {
    runAvailableChunks(pass);
  } catch (...) {
    // The chunks already run moved the cache, the FIFO and the features on: their frames go to
    // the timeline too, or every later frame would be numbered too early.
    try {
      deliver(pass, failedDelivery_);
    } catch (const std::exception& error) {
      logger_.error(std::string("Could not deliver the chunks run before a failure: ") +
                    error.what());
    }
    throw;
  }
  return deliver(pass, update);
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::finalizeSession() {
  std::lock_guard guard(lock_);
  requireModel();
  if (finalized_) return std::nullopt;
  features_.flush();
  ChunkPass pass;
  bool ran = false;
  try {
    runAvailableChunks(pass);
    ran = !pass.confirmed.empty();
  } catch (...) {
    try {
      deliver(pass, failedDelivery_);
    } catch (const std::exception& error) {
      logger_.error(std::string("Could not deliver the chunks run before a failure: ") +
                    error.what());
    }
    throw;
  }
  std::vector<float> final = std::move(pass.confirmed);
  if (ran) {
    final.insert(final.end(), pass.tentative.begin(), pass.tentative.end());
  } else {
    const std::vector<float> tentative = timeline_.tentativePredictions();
    final.insert(final.end(), tentative.begin(), tentative.end());
  }
  std::optional<DiarizerTimelineUpdate> update;
  if (!final.empty()) {
    update = timeline_.addPredictions(final, {});
    numFramesProcessed_ += static_cast<std::int64_t>(final.size()) / config_.numSpeakers;
  }
  timeline_.withLock([](DiarizerTimeline::Locked& locked) { locked.finalizeUnlocked(); });
  finalized_ = true;
  return update;
}

void SortformerDiarizer::resetFeatures() {
  features_.reset();
  warnedDroppedAudio_ = false;
}

void SortformerDiarizer::resetSession(bool keepingSpeakers) {
  resetFeatures();
  diarizerChunkIndex_ = 0;
  numFramesProcessed_ = 0;
  finalized_ = false;
  timeline_.withLock(
      [&](DiarizerTimeline::Locked& locked) { locked.resetUnlocked(keepingSpeakers); });
}

void SortformerDiarizer::reset() {
  std::lock_guard guard(lock_);
  state_ = SortformerStreamingState(config_);
  resetSession(false);
  logger_.debug("Sortformer state reset");
}

void SortformerDiarizer::cleanup() {
  std::lock_guard guard(lock_);
  models_.reset();
  state_.cleanup();
  resetSession(false);
  logger_.info("Sortformer resources cleaned up");
}

}  // namespace corvane
