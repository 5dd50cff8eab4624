#include "engine/asr/streaming/sliding_window_asr_manager.h"

#include <algorithm>
#include <string>

#include "engine/asr/parakeet/asr_manager.h"
#include "engine/asr/parakeet/asr_model_version.h"
#include "engine/asr/parakeet/asr_models.h"
#include "engine/asr/streaming/parakeet_window_transcriber.h"
#include "engine/asr/streaming/round_trip_text.h"
#include "engine/asr/vocabulary/ctc_models.h"
#include "engine/asr/vocabulary/custom_vocabulary.h"
#include "engine/asr/vocabulary/vocabulary_boosting_session.h"
#include "engine/foundation/asr_config.h"
#include "engine/foundation/asr_error.h"
#include "engine/foundation/audio_converter.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/text/number_text.h"

namespace corvane {

using platform::text::integerText;

// The stream that receives updates: only the newest reader's channel.
struct SlidingWindowAsrManager::UpdateSlot {
  std::mutex mutex;
  std::shared_ptr<SlidingWindowUpdateStream::Channel> current;
};

SlidingWindowAsrManager::SlidingWindowAsrManager(SlidingWindowAsrConfig config)
    : audioConverter_(std::make_unique<AudioConverter>(16000.0)),
      config_(std::move(config)),
      input_(
          std::make_shared<UnboundedChannel<std::shared_ptr<const platform::audio::PcmBuffer>>>()),
      updates_(std::make_shared<UpdateSlot>()) {
  logger_.info("Initialized SlidingWindowAsrManager with config: chunk=" +
               roundTripText(config_.chunkSeconds) +
               "s left=" + roundTripText(config_.leftContextSeconds) +
               "s right=" + roundTripText(config_.rightContextSeconds) + "s");
}

SlidingWindowAsrManager::~SlidingWindowAsrManager() {
  input_->finish();
  stopSource_.request_stop();
  const std::lock_guard task(taskMutex_);
  if (recognizerTask_.joinable()) recognizerTask_.join();
}

std::string SlidingWindowAsrManager::volatileTranscript() const {
  const std::lock_guard lock(mutex_);
  return volatileTranscript_;
}

std::string SlidingWindowAsrManager::confirmedTranscript() const {
  const std::lock_guard lock(mutex_);
  return confirmedTranscript_;
}

AudioSource SlidingWindowAsrManager::audioSource() const {
  const std::lock_guard lock(mutex_);
  return audioSource_;
}

int SlidingWindowAsrManager::processedChunks() const {
  const std::lock_guard lock(mutex_);
  return processedChunks_;
}

int SlidingWindowAsrManager::failedWindowCount() const {
  const std::lock_guard lock(mutex_);
  return failedWindowCount_;
}

std::vector<int> SlidingWindowAsrManager::accumulatedTokens() const {
  const std::lock_guard lock(mutex_);
  return accumulatedTokens_;
}

std::vector<int> SlidingWindowAsrManager::accumulatedTokenTimestamps() const {
  const std::lock_guard lock(mutex_);
  return accumulatedTokenTimestamps_;
}

void SlidingWindowAsrManager::configureVocabularyBoosting(
    CustomVocabularyContext vocabulary, const CtcModels& ctcModels,
    std::optional<VocabularyRescorer::Config> config) {
  const std::size_t terms = vocabulary.terms.size();
  auto session = std::make_shared<const VocabularyBoostingSession>(
      VocabularyBoostingSession::make(std::move(vocabulary), ctcModels, std::move(config)));
  const std::lock_guard lock(mutex_);
  vocabularyBoosting_ = std::move(session);
  logger_.info("Vocabulary boosting configured with " + integerText(terms) +
               " terms (isLargeVocab: " + (terms > 10 ? "true" : "false") + ")");
}

void SlidingWindowAsrManager::loadModels(std::optional<std::filesystem::path> folder,
                                         ProgressHandler progress) {
  logger_.info("Loading ASR models...");
  const std::filesystem::path directory = AsrModels::download(
      folder, false, AsrModelVersion::v3, ParakeetEncoderPrecision::int8, progress);
  const AsrModels models = AsrModels::load(directory, std::nullopt, AsrModelVersion::v3,
                                           ParakeetEncoderPrecision::int8, std::nullopt, progress);
  loadModelsWithProvided(models);
}

void SlidingWindowAsrManager::loadModelsWithProvided(const AsrModels& models) {
  logger_.info("Loading SlidingWindowAsrManager with provided models");
  ASRConfig asrConfig;
  asrConfig.sampleRate = 16000;
  asrConfig.tdtConfig = config_.tdtConfig.value_or(TdtConfig::defaultConfig());
  asrConfig.encoderHiddenSize = 1024;
  asrConfig.parallelChunkConcurrency = 4;
  asrConfig.streamingEnabled = true;
  asrConfig.streamingThreshold = 480000;
  asrConfig.melChunkContextOverride = std::nullopt;
  asrConfig.dualDecodeArbitration = false;
  asrConfig.seamGapRepair = true;
  asrConfig.seamGapRepairMinGapSeconds = 1.5;
  auto manager = std::make_shared<AsrManager>(asrConfig);
  useTranscriber(std::make_shared<ParakeetWindowTranscriber>(manager));
  manager->initialize(models);
  logger_.info("SlidingWindowAsrManager loaded successfully");
}

void SlidingWindowAsrManager::useTranscriber(
    std::shared_ptr<SlidingWindowTranscriber> transcriber) {
  const std::lock_guard lock(mutex_);
  transcriber_ = std::move(transcriber);
}

TdtDecoderState SlidingWindowAsrManager::freshDecoderState() const {
  return TdtDecoderState(transcriber_ ? transcriber_->decoderLayers() : 2);
}

void SlidingWindowAsrManager::start(AudioSource source) {
  config_.validate();
  const std::lock_guard task(taskMutex_);
  const std::lock_guard lock(mutex_);
  if (!transcriber_) throw ASRError::notInitialized();
  logger_.info("Starting sliding-window ASR engine for source: " + std::string(caseName(source)) +
               "...");
  audioSource_ = source;
  decoderState_ = freshDecoderState();
  segmentIndex_ = 0;
  lastProcessedFrame_ = 0;
  accumulatedTokens_.clear();
  accumulatedTokenTimestamps_.clear();
  lastWindowRenderedLastWord_.reset();
  failedWindowCount_ = 0;
  lastWindowError_.reset();
  startTime_ = std::chrono::system_clock::now();
  // One reader per queue: a second start keeps the thread that already reads it.
  if (!recognizerTask_.joinable()) {
    recognizerTask_ = std::thread([this] { runRecognition(stopSource_.get_token()); });
  }
  logger_.info("Sliding-window ASR engine started successfully");
}

void SlidingWindowAsrManager::streamAudio(
    std::shared_ptr<const platform::audio::PcmBuffer> buffer) {
  if (buffer) input_->send(std::move(buffer));
}

void SlidingWindowAsrManager::runRecognition(std::stop_token stop) {
  logger_.info("Recognition task started, waiting for audio...");
  while (auto buffer = input_->receive(stop)) {
    std::vector<float> samples;
    try {
      samples = audioConverter_->resampleBuffer(**buffer);
    } catch (const platform::CancellationError&) {
      return;
    } catch (const std::exception& error) {
      if (stop.stop_requested()) return;
      const auto wrapped = SlidingWindowAsrError::audioBufferProcessingFailed(error.what());
      logger_.error(std::string("Audio buffer processing error: ") + wrapped.what());
      const std::lock_guard lock(mutex_);
      recoverFromErrorLocked(wrapped);
      continue;
    }
    const std::lock_guard lock(mutex_);
    processNewSamplesLocked(samples);
  }
  if (stop.stop_requested()) return;
  const std::lock_guard lock(mutex_);
  flushRemainingAudioLocked();
  logger_.info("Recognition task completed");
}

void SlidingWindowAsrManager::processNewSamples(std::span<const float> samples) {
  const std::lock_guard lock(mutex_);
  processNewSamplesLocked(samples);
}

void SlidingWindowAsrManager::processNewSamplesLocked(std::span<const float> samples) {
  sampleBuffer_.insert(sampleBuffer_.end(), samples.begin(), samples.end());
  const std::int64_t chunk = config_.chunkSamples();
  const std::int64_t left = config_.leftContextSamples();
  const std::int64_t right = config_.rightContextSamples();
  for (;;) {
    const std::int64_t end = bufferStartIndex_ + static_cast<std::int64_t>(sampleBuffer_.size());
    const std::int64_t center = nextWindowCenterStart_;
    const std::int64_t windowEnd = center + chunk + right;
    if (end < windowEnd) return;
    const std::int64_t windowStart = std::max<std::int64_t>(0, center - left);
    const std::int64_t from = std::max<std::int64_t>(0, windowStart - bufferStartIndex_);
    const std::int64_t to = windowEnd - bufferStartIndex_;
    if (from >= to || to > static_cast<std::int64_t>(sampleBuffer_.size())) return;
    processWindow(std::span<const float>(sampleBuffer_)
                      .subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)),
                  windowStart, false);
    nextWindowCenterStart_ += chunk;
    trimBuffer();
  }
}

void SlidingWindowAsrManager::trimBuffer() {
  // Keep from the start of the window just decoded: the next window's left context lies in it.
  const std::int64_t keepFrom = std::max<std::int64_t>(
      0, nextWindowCenterStart_ - config_.leftContextSamples() - config_.chunkSamples());
  const std::int64_t drop = keepFrom - bufferStartIndex_;
  if (drop > 0 && drop <= static_cast<std::int64_t>(sampleBuffer_.size())) {
    sampleBuffer_.erase(sampleBuffer_.begin(), sampleBuffer_.begin() + drop);
    bufferStartIndex_ += drop;
  }
}

void SlidingWindowAsrManager::flushRemainingAudio() {
  const std::lock_guard lock(mutex_);
  flushRemainingAudioLocked();
}

void SlidingWindowAsrManager::flushRemainingAudioLocked() {
  const std::int64_t chunk = config_.chunkSamples();
  const std::int64_t left = config_.leftContextSamples();
  for (;;) {
    const std::int64_t end = bufferStartIndex_ + static_cast<std::int64_t>(sampleBuffer_.size());
    const std::int64_t center = nextWindowCenterStart_;
    if (center >= end) return;
    const std::int64_t centerLength = std::min(end - center, chunk);
    const std::int64_t centerEnd = center + centerLength;
    const bool isLast = centerEnd >= end;
    std::int64_t windowStart = std::max<std::int64_t>(0, center - left);
    if (isLast) {
      windowStart = std::min(windowStart, std::max<std::int64_t>(0, centerEnd - chunk - left));
    }
    const std::int64_t from = std::max<std::int64_t>(0, windowStart - bufferStartIndex_);
    const std::int64_t to = centerEnd - bufferStartIndex_;
    if (from >= to || to > static_cast<std::int64_t>(sampleBuffer_.size())) return;
    processWindow(std::span<const float>(sampleBuffer_)
                      .subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)),
                  windowStart, isLast);
    nextWindowCenterStart_ += centerLength;
    trimBuffer();
  }
}

std::string SlidingWindowAsrManager::joinedTranscripts() const {
  if (confirmedTranscript_.empty()) return volatileTranscript_;
  if (volatileTranscript_.empty()) return confirmedTranscript_;
  return confirmedTranscript_ + " " + volatileTranscript_;
}

std::string SlidingWindowAsrManager::finish() {
  logger_.info("Finishing sliding-window ASR...");
  input_->finish();
  {
    const std::lock_guard task(taskMutex_);
    if (recognizerTask_.joinable()) recognizerTask_.join();
  }
  const std::lock_guard lock(mutex_);
  if (processedChunks_ == 0 && lastWindowError_) {
    logger_.error("All " + integerText(failedWindowCount_) +
                  " window(s) failed to process; throwing last error instead of returning an "
                  "empty transcript");
    throw *lastWindowError_;
  }
  if (failedWindowCount_ > 0) {
    logger_.warning(integerText(failedWindowCount_) +
                    " window(s) failed during streaming; transcript may be missing segments");
  }
  std::string text;
  if (!vocabularyBoosting_ && !accumulatedTokens_.empty() && transcriber_) {
    text = transcriber_->convertTokensToText(accumulatedTokens_);
  } else {
    text = joinedTranscripts();
  }
  logger_.info("Final transcription: " + integerText(text.size()) + " characters");
  return text;
}

void SlidingWindowAsrManager::reset() {
  const std::lock_guard lock(mutex_);
  volatileTranscript_.clear();
  confirmedTranscript_.clear();
  processedChunks_ = 0;
  failedWindowCount_ = 0;
  lastWindowError_.reset();
  startTime_ = std::chrono::system_clock::now();
  sampleBuffer_.clear();
  bufferStartIndex_ = 0;
  nextWindowCenterStart_ = 0;
  if (transcriber_) decoderState_ = freshDecoderState();
  segmentIndex_ = 0;
  lastProcessedFrame_ = 0;
  accumulatedTokens_.clear();
  accumulatedTokenTimestamps_.clear();
  lastWindowRenderedLastWord_.reset();
  logger_.info("SlidingWindowAsrManager reset for source: " + std::string(caseName(audioSource_)));
}

void SlidingWindowAsrManager::cancel() {
  input_->finish();
  stopSource_.request_stop();
  {
    const std::lock_guard slot(updates_->mutex);
    if (updates_->current) updates_->current->finish();
  }
  logger_.info("SlidingWindowAsrManager cancelled");
}

void SlidingWindowAsrManager::cleanup() {
  cancel();
  std::shared_ptr<SlidingWindowTranscriber> transcriber;
  {
    const std::lock_guard lock(mutex_);
    transcriber = std::move(transcriber_);
  }
  if (transcriber) transcriber->cleanup();
  logger_.info("SlidingWindowAsrManager resources cleaned up");
}

SlidingWindowUpdateStream SlidingWindowAsrManager::transcriptionUpdates() {
  auto channel = std::make_shared<SlidingWindowUpdateStream::Channel>();
  {
    const std::lock_guard slot(updates_->mutex);
    updates_->current = channel;
  }
  std::weak_ptr<UpdateSlot> weakSlot = updates_;
  return SlidingWindowUpdateStream(
      channel, [weakSlot](const std::shared_ptr<SlidingWindowUpdateStream::Channel>& ended) {
        const auto slot = weakSlot.lock();
        if (!slot) return;
        const std::lock_guard lock(slot->mutex);
        // A newer reader's stream must keep receiving when an older one ends.
        if (slot->current == ended) slot->current.reset();
      });
}

void SlidingWindowAsrManager::publish(SlidingWindowTranscriptionUpdate update) {
  const std::lock_guard slot(updates_->mutex);
  if (updates_->current) updates_->current->send(std::move(update));
}

void SlidingWindowAsrManager::recoverFromError(const std::exception& error) {
  const std::lock_guard lock(mutex_);
  recoverFromErrorLocked(error);
}

void SlidingWindowAsrManager::recoverFromErrorLocked(const std::exception& error) {
  logger_.warning(std::string("Attempting error recovery for: ") + error.what());
  const auto* known = dynamic_cast<const SlidingWindowAsrError*>(&error);
  if (!known) {
    resetDecoderStateLocked();
    return;
  }
  using Kind = SlidingWindowAsrErrorKind;
  switch (known->kind()) {
    case Kind::audioBufferProcessingFailed:
      logger_.info("Recovering from audio buffer error");
      return;
    case Kind::audioConversionFailed:
      logger_.info("Recovering from audio conversion error");
      return;
    case Kind::modelProcessingFailed:
      logger_.info("Recovering from model processing error - resetting decoder state");
      resetDecoderStateLocked();
      return;
    case Kind::invalidConfiguration:
      logger_.error("Configuration error cannot be recovered automatically");
      return;
    case Kind::modelsNotLoaded:
      logger_.error("Models not loaded - cannot recover automatically");
      return;
    case Kind::bufferOverflow:
      logger_.info("Buffer overflow handled automatically");
      return;
    case Kind::streamAlreadyExists:
      logger_.error("Stream already exists - cannot recover automatically");
      return;
  }
}

void SlidingWindowAsrManager::resetDecoderState() {
  const std::lock_guard lock(mutex_);
  resetDecoderStateLocked();
}

void SlidingWindowAsrManager::resetDecoderStateLocked() {
  if (!transcriber_) return;
  decoderState_ = freshDecoderState();
  logger_.info("Successfully reset decoder state during error recovery");
}

}  // namespace corvane
