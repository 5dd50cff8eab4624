#include "engine/asr/streaming/unified_asr_manager.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/asr/parakeet/chunk_processor.h"
#include "engine/asr/streaming/tokenizer.h"
#include "engine/asr/streaming/unified_mel_extractor.h"
#include "engine/asr/streaming/unified_models.h"
#include "engine/asr/streaming/unified_rnnt_decoder.h"
#include "engine/asr/vocabulary/vocabulary_boosting_session.h"
#include "engine/foundation/array_audio_sample_source.h"
#include "engine/foundation/asr_error.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/models/download_config.h"
#include "engine/models/model_load_fallback.h"
#include "engine/models/model_names.h"
#include "engine/models/repo.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/characters.h"
#include "platform/text/number_text.h"

namespace corvane {

using platform::ml::MLModel;
using platform::ml::MLModelConfiguration;
using platform::ml::MLMultiArray;

namespace {

// The chunk merger's vocabulary: the pieces whose ids fit its key type.
ParakeetVocabulary offlineMergeVocabulary(const std::map<std::int64_t, std::string>& pieces) {
  ParakeetVocabulary vocabulary;
  for (const auto& [id, piece] : pieces) {
    if (std::in_range<int>(id)) vocabulary.emplace(static_cast<int>(id), piece);
  }
  return vocabulary;
}

}  // namespace

UnifiedAsrManager::UnifiedAsrManager(std::optional<MLModelConfiguration> configuration,
                                     UnifiedConfig config, UnifiedEncoderPrecision encoderPrecision)
    : config_(config),
      encoderPrecision_(encoderPrecision),
      layout_{config},
      mlConfiguration_(configuration.value_or(MLModelConfigurationUtils::defaultConfiguration(
          platform::ml::MLComputeUnits::cpuAndNeuralEngine))) {}

UnifiedAsrManager::~UnifiedAsrManager() = default;

void UnifiedAsrManager::configureVocabularyBoosting(
    CustomVocabularyContext vocabulary, const CtcModels& ctcModels,
    std::optional<VocabularyRescorer::Config> config) {
  const std::lock_guard lock(mutex_);
  const std::size_t terms = vocabulary.terms.size();
  vocabularyBoosting_ = std::make_unique<VocabularyBoostingSession>(VocabularyBoostingSession::make(
      std::move(vocabulary), ctcModels,
      config ? config : VocabularyBoostingSession::defaultRescorerConfig()));
  logger_.info("Vocabulary boosting configured with " + platform::text::integerText(terms) +
               " terms");
}

MLModelConfiguration UnifiedAsrManager::mlConfiguration() const {
  const std::lock_guard lock(mutex_);
  return mlConfiguration_;
}

std::string UnifiedAsrManager::displayName() const {
  return "Parakeet Unified 0.6B (offline 15s batch)";
}

void UnifiedAsrManager::loadModelsFromDirectory(const std::filesystem::path& folder) {
  const std::lock_guard lock(mutex_);
  loadModelsFromDirectoryLocked(folder);
}

void UnifiedAsrManager::loadModelsFromDirectoryLocked(const std::filesystem::path& folder) {
  logger_.info("Loading Parakeet Unified offline CoreML models from " + folder.string() + "...");
  const MLModelConfiguration auxiliary = unifiedAuxiliaryModelConfiguration();
  encoder_ = loadUnifiedEncoder(
      folder / ModelNames::ParakeetUnified::offlineEncoderFile(encoderPrecision_),
      unifiedEncoderConfiguration(mlConfiguration_, encoderPrecision_), encoderPrecision_, logger_);
  decoder_ = MLModel::load(folder / ModelNames::ParakeetUnified::decoderFile, auxiliary);
  jointDecision_ =
      MLModel::load(folder / ModelNames::ParakeetUnified::jointDecisionFile, auxiliary);
  tokenizer_ = std::make_unique<Tokenizer>(folder / ModelNames::ParakeetUnified::vocabularyFile);
  rnntDecoder_ = std::make_unique<UnifiedRnntDecoder>(decoder_, jointDecision_, config_);
  // The mel buffer is a whole 15 s, not rounded to encoder frames like the windows.
  melExtractor_ =
      std::make_unique<UnifiedMelExtractor>(config_.melFeatures, config_.sampleRate * 15);
  logger_.info("Parakeet Unified offline models loaded (15 s window, 2 s overlap).");
}

void UnifiedAsrManager::downloadAndLoadModels(
    const std::optional<std::filesystem::path>& modelsFolder,
    const std::optional<MLModelConfiguration>& configuration, const ProgressHandler& progress,
    const TransferContext& context) {
  const std::lock_guard lock(mutex_);
  if (configuration) mlConfiguration_ = *configuration;
  const std::filesystem::path root =
      modelsFolder.value_or(MLModelConfigurationUtils::modelsDirectory());
  const std::filesystem::path folder = root / folderName(Repo::parakeetUnified);
  const std::set<std::string> required = {
      ModelNames::ParakeetUnified::offlineEncoderFile(encoderPrecision_),
      std::string(ModelNames::ParakeetUnified::decoderFile),
      std::string(ModelNames::ParakeetUnified::jointDecisionFile),
      std::string(ModelNames::ParakeetUnified::vocabularyFile)};
  const std::string variant =
      encoderPrecision_ == UnifiedEncoderPrecision::fp16 ? "offline-fp16" : "offline";
  DownloadUtils::prepareAndLoad(
      Repo::parakeetUnified, root, required, variant, DownloadConfig::defaultConfig(), progress,
      [&] { loadModelsFromDirectoryLocked(folder); }, context);
}

void UnifiedAsrManager::loadModels() { downloadAndLoadModels(); }

std::vector<ChunkToken> UnifiedAsrManager::decodeWindow(std::span<const float> samples,
                                                        std::int64_t start, std::int64_t end) {
  if (!melExtractor_ || !encoder_ || !rnntDecoder_) throw ASRError::notInitialized();
  const std::int64_t valid = std::min<std::int64_t>(end - start, melExtractor_->windowSamples());
  std::vector<float> buffer(static_cast<std::size_t>(melExtractor_->windowSamples()), 0.0f);
  std::copy_n(samples.begin() + start, valid, buffer.begin());
  UnifiedMelExtractor::Features features = melExtractor_->extract(buffer, static_cast<int>(valid));
  const UnifiedEncoderFeatureProvider input(std::move(features.mel), std::move(features.melLength));
  const std::shared_ptr<platform::ml::MLFeatureProvider> result = encoder_->prediction(input);
  const std::shared_ptr<MLMultiArray> encoded = unifiedOutputArray(*result, "encoder");
  const std::shared_ptr<MLMultiArray> encodedLength = unifiedOutputArray(*result, "encoder_length");
  if (!encoded || !encodedLength || encoded->shape().size() != 3) {
    throw ASRError::processingFailed("Unified encoder failed to produce output");
  }
  rnntDecoder_->reset();
  const std::int64_t usable =
      std::clamp<std::int64_t>(std::llround(encodedLength->value(0)), 0, encoded->shape()[2]);
  const std::vector<UnifiedRnntDecoder::Emission> emissions = rnntDecoder_->decode(
      *encoded, 0, static_cast<int>(usable), start / std::max(config_.frameSamples, 1));
  std::vector<ChunkToken> entries;
  entries.reserve(emissions.size());
  for (const UnifiedRnntDecoder::Emission& emission : emissions) {
    entries.push_back({emission.token, static_cast<int>(emission.frame), emission.prob, 0});
  }
  return entries;
}

std::vector<ChunkToken> UnifiedAsrManager::decodeTokens(std::span<const float> samples) {
  const auto total = static_cast<std::int64_t>(samples.size());
  const ChunkProcessor merger(
      std::make_shared<ArrayAudioSampleSource>(std::vector<float>(samples.begin(), samples.end())),
      total, AppLogger("ChunkProcessor"), 2.0, 1280, 0);
  const ParakeetVocabulary vocabulary = offlineMergeVocabulary(tokenizer_->idToToken());
  const auto boundaries = ChunkProcessor::wordBoundaryTokenIds(vocabulary);
  const auto caseVariants = ChunkProcessor::tokenIdsByLowercasedPiece(vocabulary);
  std::vector<ChunkToken> accumulated;
  for (const std::int64_t start : layout_.windowStarts(total)) {
    std::vector<ChunkToken> window =
        decodeWindow(samples, start, std::min(total, start + layout_.windowSamples()));
    accumulated = accumulated.empty()
                      ? std::move(window)
                      : merger.mergeChunkTokens(accumulated, window, boundaries, caseVariants);
  }
  std::stable_sort(
      accumulated.begin(), accumulated.end(),
      [](const ChunkToken& a, const ChunkToken& b) { return a.timestamp < b.timestamp; });
  return merger.removeDuplicateWords(accumulated, vocabulary);
}

std::string UnifiedAsrManager::textOf(const std::vector<ChunkToken>& entries) const {
  const auto& pieces = tokenizer_->idToToken();
  std::string joined;
  for (const ChunkToken& entry : entries) {
    if (const auto piece = pieces.find(entry.token); piece != pieces.end()) joined += piece->second;
  }
  return std::string(platform::text::trimmingHorizontalWhitespace(Tokenizer::pieceText(joined)));
}

std::string UnifiedAsrManager::transcribe(std::span<const float> samples) {
  const std::lock_guard lock(mutex_);
  return transcribeLocked(samples);
}

std::string UnifiedAsrManager::transcribeLocked(std::span<const float> samples) {
  if (!tokenizer_) throw ASRError::notInitialized();
  const std::vector<ChunkToken> entries = decodeTokens(samples);
  std::string text = textOf(entries);
  if (!vocabularyBoosting_) return text;
  return applyVocabularyRescoring(std::move(text), timingsOf(entries, samples.size()), samples);
}

std::vector<TokenTiming> UnifiedAsrManager::timingsOf(const std::vector<ChunkToken>& entries,
                                                      std::size_t sampleCount) const {
  const double rate = config_.sampleRate > 0 ? config_.sampleRate : 16000;
  return tokenTimings(entries, tokenizer_->idToToken(), static_cast<double>(sampleCount) / rate,
                      config_.frameSamples / rate);
}

std::string UnifiedAsrManager::applyVocabularyRescoring(std::string text,
                                                        std::span<const TokenTiming> timings,
                                                        std::span<const float> samples) const {
  if (!vocabularyBoosting_ || !tokenizer_) return text;
  std::optional<VocabularyRescorer::RescoreOutput> output =
      vocabularyBoosting_->rescore(text, timings, samples);
  return output ? std::move(output->text) : text;
}

UnifiedAsrManager::TranscriptionWithTimings UnifiedAsrManager::transcribeWithTimings(
    std::span<const float> samples) {
  const std::lock_guard lock(mutex_);
  if (!tokenizer_) throw ASRError::notInitialized();
  const std::vector<ChunkToken> entries = decodeTokens(samples);
  const double rate = config_.sampleRate > 0 ? config_.sampleRate : 16000;
  return {textOf(entries),
          tokenTimings(entries, tokenizer_->idToToken(), static_cast<double>(samples.size()) / rate,
                       config_.frameSamples / rate)};
}

std::string UnifiedAsrManager::transcribeBuffer(const platform::audio::PcmBuffer& buffer) {
  const std::vector<float> samples =
      buffer.format() && audioConverter_.matchesTargetFormat(*buffer.format())
          ? AudioConverter::extractFloatArray(buffer)
          : audioConverter_.convertBuffer(buffer, audioConverter_.targetFormat());
  return transcribe(samples);
}

std::vector<TokenTiming> UnifiedAsrManager::tokenTimings(
    const std::vector<ChunkToken>& entries, const std::map<std::int64_t, std::string>& pieces,
    std::optional<double> audioDuration, double frameDuration) {
  std::vector<TokenTiming> timings;
  for (const ChunkToken& entry : entries) {
    const auto piece = pieces.find(entry.token);
    if (piece == pieces.end()) continue;
    const double start = entry.timestamp * frameDuration;
    if (!timings.empty() && start < timings.back().endTime) {
      timings.back().endTime = std::max(start, timings.back().startTime);
    }
    timings.push_back({Tokenizer::pieceText(piece->second), entry.token, start,
                       start + frameDuration, entry.confidence});
  }
  if (audioDuration && !timings.empty() && timings.back().endTime > *audioDuration) {
    timings.back().endTime = std::max(*audioDuration, timings.back().startTime);
  }
  return timings;
}

void UnifiedAsrManager::appendAudio(const platform::audio::PcmBuffer& buffer) {
  const std::lock_guard lock(mutex_);
  const std::vector<float> samples =
      buffer.format() && audioConverter_.matchesTargetFormat(*buffer.format())
          ? AudioConverter::extractFloatArray(buffer)
          : audioConverter_.convertBuffer(buffer, audioConverter_.targetFormat());
  bufferedSamples_.insert(bufferedSamples_.end(), samples.begin(), samples.end());
}

void UnifiedAsrManager::appendSamples(std::span<const float> samples) {
  const std::lock_guard lock(mutex_);
  bufferedSamples_.insert(bufferedSamples_.end(), samples.begin(), samples.end());
}

std::string UnifiedAsrManager::finish() {
  const std::lock_guard lock(mutex_);
  std::string text = transcribeLocked(bufferedSamples_);
  bufferedSamples_.clear();
  lastTranscript_ = text;
  if (partialCallback_) partialCallback_(text);
  return text;
}

void UnifiedAsrManager::reset() {
  const std::lock_guard lock(mutex_);
  resetLocked();
}

void UnifiedAsrManager::resetLocked() {
  bufferedSamples_.clear();
  lastTranscript_.clear();
  if (rnntDecoder_) rnntDecoder_->reset();
}

void UnifiedAsrManager::cleanup() {
  const std::lock_guard lock(mutex_);
  try {
    resetLocked();
  } catch (const std::exception& error) {
    logger_.warning(std::string("Reset before clean-up failed: ") + error.what());
  }
  encoder_.reset();
  decoder_.reset();
  jointDecision_.reset();
  rnntDecoder_.reset();
  melExtractor_.reset();
  tokenizer_.reset();
  logger_.info("UnifiedAsrManager resources cleaned up");
}

void UnifiedAsrManager::setPartialTranscriptCallback(PartialTranscriptCallback callback) {
  const std::lock_guard lock(mutex_);
  partialCallback_ = std::move(callback);
}

std::string UnifiedAsrManager::partialTranscript() const {
  const std::lock_guard lock(mutex_);
  return lastTranscript_;
}

}  // namespace corvane
