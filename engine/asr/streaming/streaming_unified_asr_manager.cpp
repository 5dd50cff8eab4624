#include "engine/asr/streaming/streaming_unified_asr_manager.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/asr/streaming/tokenizer.h"
#include "engine/asr/streaming/unified_mel_extractor.h"
#include "engine/asr/streaming/unified_models.h"
#include "engine/asr/vocabulary/vocabulary_boosting_session.h"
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

StreamingUnifiedAsrManager::StreamingUnifiedAsrManager(
    std::optional<MLModelConfiguration> configuration, UnifiedConfig config,
    UnifiedEncoderPrecision encoderPrecision)
    : config_(config),
      encoderPrecision_(encoderPrecision),
      windower_{config},
      vocabSegments_(config.sampleRate, config.windowSamples()),
      mlConfiguration_(configuration.value_or(MLModelConfigurationUtils::defaultConfiguration(
          platform::ml::MLComputeUnits::cpuAndNeuralEngine))) {}

StreamingUnifiedAsrManager::~StreamingUnifiedAsrManager() = default;

void StreamingUnifiedAsrManager::configureVocabularyBoosting(
    CustomVocabularyContext vocabulary, const CtcModels& ctcModels,
    std::optional<VocabularyRescorer::Config> config) {
  const std::lock_guard lock(mutex_);
  const std::size_t terms = vocabulary.terms.size();
  auto session = std::make_unique<VocabularyBoostingSession>(VocabularyBoostingSession::make(
      std::move(vocabulary), ctcModels,
      config ? config : VocabularyBoostingSession::defaultRescorerConfig()));
  vocabularyBoosting_ = std::move(session);
  vocabSegments_.start(samplesGlobalStart_ + static_cast<std::int64_t>(samples_.size()),
                       transcriptCache_);
  transcriptCache_.clear();
  logger_.info("Vocabulary boosting configured with " + platform::text::integerText(terms) +
               " terms");
}

MLModelConfiguration StreamingUnifiedAsrManager::mlConfiguration() const {
  const std::lock_guard lock(mutex_);
  return mlConfiguration_;
}

void StreamingUnifiedAsrManager::setMlConfiguration(MLModelConfiguration configuration) {
  const std::lock_guard lock(mutex_);
  mlConfiguration_ = std::move(configuration);
}

std::string StreamingUnifiedAsrManager::displayName() const {
  return "Parakeet Unified 0.6B (" + platform::text::integerText(config_.latencyMs()) + "ms)";
}

void StreamingUnifiedAsrManager::loadModelsFromDirectory(const std::filesystem::path& folder) {
  const std::lock_guard lock(mutex_);
  loadModelsFromDirectoryLocked(folder);
}

void StreamingUnifiedAsrManager::loadModelsFromDirectoryLocked(
    const std::filesystem::path& folder) {
  logger_.info("Loading Parakeet Unified CoreML models from " + folder.string() + "...");
  const MLModelConfiguration auxiliary = unifiedAuxiliaryModelConfiguration();
  const std::string encoderFile =
      ModelNames::ParakeetUnified::streamingEncoderFile(encoderPrecision_, config_.variantName());
  encoder_ = loadUnifiedEncoder(folder / encoderFile,
                                unifiedEncoderConfiguration(mlConfiguration_, encoderPrecision_),
                                encoderPrecision_, logger_);
  decoder_ = MLModel::load(folder / ModelNames::ParakeetUnified::decoderFile, auxiliary);
  jointDecision_ =
      MLModel::load(folder / ModelNames::ParakeetUnified::jointDecisionFile, auxiliary);
  tokenizer_ = std::make_unique<Tokenizer>(folder / ModelNames::ParakeetUnified::vocabularyFile);
  rnntDecoder_ = std::make_unique<UnifiedRnntDecoder>(decoder_, jointDecision_, config_);
  melExtractor_ =
      std::make_unique<UnifiedMelExtractor>(config_.melFeatures, config_.windowSamples());
  logger_.info("Parakeet Unified models loaded (latency " +
               platform::text::integerText(config_.latencyMs()) + "ms).");
}

void StreamingUnifiedAsrManager::downloadAndLoadModels(
    const std::optional<std::filesystem::path>& modelsFolder,
    const std::optional<MLModelConfiguration>& configuration, const ProgressHandler& progress,
    const TransferContext& context) {
  const std::lock_guard lock(mutex_);
  if (configuration) mlConfiguration_ = *configuration;
  const std::filesystem::path root =
      modelsFolder.value_or(MLModelConfigurationUtils::modelsDirectory());
  const std::filesystem::path folder = root / folderName(Repo::parakeetUnified);
  const std::optional<std::string> variant = encoderPrecision_ == UnifiedEncoderPrecision::fp16
                                                 ? std::optional<std::string>("fp16")
                                                 : std::nullopt;
  DownloadUtils::prepareAndLoad(
      Repo::parakeetUnified, root, unifiedStreamingRequiredFiles(config_, encoderPrecision_),
      variant, DownloadConfig::defaultConfig(), progress,
      [&] { loadModelsFromDirectoryLocked(folder); }, context);
}

void StreamingUnifiedAsrManager::loadModels() { downloadAndLoadModels(); }

void StreamingUnifiedAsrManager::appendAudio(const platform::audio::PcmBuffer& buffer) {
  const std::lock_guard lock(mutex_);
  std::vector<float> converted =
      buffer.format() && audioConverter_.matchesTargetFormat(*buffer.format())
          ? AudioConverter::extractFloatArray(buffer)
          : audioConverter_.convertBuffer(buffer, audioConverter_.targetFormat());
  samples_.insert(samples_.end(), converted.begin(), converted.end());
  if (vocabularyBoosting_) vocabSegments_.appendAudio(converted);
}

void StreamingUnifiedAsrManager::appendSamples(std::span<const float> samples) {
  const std::lock_guard lock(mutex_);
  samples_.insert(samples_.end(), samples.begin(), samples.end());
  if (vocabularyBoosting_) vocabSegments_.appendAudio(samples);
}

void StreamingUnifiedAsrManager::requireDecodingModels() const {
  if (!melExtractor_ || !encoder_ || !decoder_ || !jointDecision_) {
    throw ASRError::notInitialized();
  }
}

void StreamingUnifiedAsrManager::processBufferedAudio() {
  const std::lock_guard lock(mutex_);
  requireDecodingModels();
  runWindows(false);
}

std::string StreamingUnifiedAsrManager::finish() {
  const std::lock_guard lock(mutex_);
  if (!tokenizer_) throw ASRError::notInitialized();
  requireDecodingModels();
  runWindows(true);
  return transcriptText();
}

void StreamingUnifiedAsrManager::runWindows(bool isFinal) {
  while (const std::optional<UnifiedStreamingWindow> window = windower_.nextWindow(
             samplesGlobalStart_ + static_cast<std::int64_t>(samples_.size()), isFinal)) {
    processWindow(*window);
    // Only a flush that went through ends the stream; a failed one is run again by the next
    // finish.
    if (window->isFinalFlush) windower_.finalFlushEmitted = true;
    trimConsumedSamples();
  }
  applyVocabularyRescoring(isFinal);
}

void StreamingUnifiedAsrManager::applyVocabularyRescoring(bool isFinal) {
  if (!vocabularyBoosting_) return;
  const VocabularyBoostingSession& session = *vocabularyBoosting_;
  const bool changed = vocabSegments_.apply(
      isFinal,
      [&session](
          std::string_view text, std::span<const TokenTiming> timings,
          std::span<const float> audio) -> std::optional<UnifiedVocabularySegments::Rescored> {
        const auto output = session.rescore(text, timings, audio);
        if (!output) return std::nullopt;
        return UnifiedVocabularySegments::Rescored{output->text, output->wasModified};
      });
  if (changed && partialCallback_) partialCallback_(transcriptText());
}

void StreamingUnifiedAsrManager::processWindow(const UnifiedStreamingWindow& window) {
  if (!melExtractor_ || !encoder_) throw ASRError::notInitialized();
  const std::int64_t localStart = window.startSample - samplesGlobalStart_;
  const std::int64_t localEnd = window.endSample - samplesGlobalStart_;
  if (localStart < 0 || localEnd < localStart ||
      static_cast<std::int64_t>(samples_.size()) < localEnd) {
    throw ASRError::processingFailed("Streaming window out of range (trimmed too aggressively)");
  }
  const std::int64_t valid = std::min<std::int64_t>(localEnd - localStart, config_.windowSamples());
  std::vector<float> buffer(static_cast<std::size_t>(config_.windowSamples()), 0.0f);
  std::copy_n(samples_.begin() + localStart, valid, buffer.begin());

  UnifiedMelExtractor::Features features =
      melExtractor_->extract(buffer, static_cast<int>(valid), window.startSample);
  const auto input = std::make_unique<UnifiedEncoderFeatureProvider>(std::move(features.mel),
                                                                     std::move(features.melLength));
  const std::shared_ptr<platform::ml::MLFeatureProvider> result = encoder_->prediction(*input);
  const std::shared_ptr<MLMultiArray> encoded = unifiedOutputArray(*result, "encoder");
  const std::shared_ptr<MLMultiArray> encodedLength = unifiedOutputArray(*result, "encoder_length");
  if (!encoded || !encodedLength || encoded->shape().size() != 3) {
    throw ASRError::processingFailed("Unified encoder failed to produce output");
  }

  const std::int64_t usable =
      std::min<std::int64_t>(encoded->shape()[2], std::llround(encodedLength->value(0)));
  const std::int64_t from = windower_.decodedFrames - window.startFrame;
  const std::int64_t to = usable - window.rightContextFrames;
  std::vector<UnifiedRnntDecoder::Emission> emissions;
  if (from >= 0 && to > from && rnntDecoder_) {
    emissions = rnntDecoder_->decode(*encoded, static_cast<int>(from), static_cast<int>(to),
                                     window.startFrame);
    // Advanced only now: a window whose decode fails leaves its frames to the next window.
    windower_.decodedFrames += to - from;
  }

  for (const UnifiedRnntDecoder::Emission& emission : emissions) {
    accumulatedTokenIds_.push_back(emission.token);
  }
  if (tokenizer_ && !emissions.empty()) appendTokenTimings(emissions);
  ++processedChunks_;
  if (!emissions.empty() && partialCallback_) partialCallback_(transcriptText());
}

void StreamingUnifiedAsrManager::appendTokenTimings(
    const std::vector<UnifiedRnntDecoder::Emission>& emissions) {
  const double frameDuration =
      config_.sampleRate > 0 ? static_cast<double>(config_.frameSamples) / config_.sampleRate : 0;
  const auto& pieces = tokenizer_->idToToken();
  for (const UnifiedRnntDecoder::Emission& emission : emissions) {
    const auto piece = pieces.find(emission.token);
    if (piece == pieces.end()) continue;
    const std::string text = Tokenizer::pieceText(piece->second);
    const double start = static_cast<double>(emission.frame) * frameDuration;
    if (!pendingTokenTimings_.empty() && pendingTokenTimings_.back().endTime > start) {
      TokenTiming& previous = pendingTokenTimings_.back();
      previous.endTime = std::max(previous.startTime, start);
    }
    const TokenTiming timing{text, emission.token, start, start + frameDuration, emission.prob};
    pendingTokenTimings_.push_back(timing);
    if (vocabularyBoosting_) {
      vocabSegments_.appendTiming(timing);
    } else {
      transcriptCache_ += text;
    }
  }
}

void StreamingUnifiedAsrManager::trimConsumedSamples() {
  const std::int64_t keep = windower_.consumedSamples - config_.windowSamples();
  if (samplesGlobalStart_ < keep &&
      static_cast<std::int64_t>(samples_.size()) >= keep - samplesGlobalStart_) {
    samples_.erase(samples_.begin(), samples_.begin() + (keep - samplesGlobalStart_));
    samplesGlobalStart_ = keep;
  }
}

std::string StreamingUnifiedAsrManager::transcriptText() const {
  if (vocabularyBoosting_) return vocabSegments_.transcriptText();
  return std::string(platform::text::trimmingHorizontalWhitespace(transcriptCache_));
}

std::string StreamingUnifiedAsrManager::partialTranscript() const {
  const std::lock_guard lock(mutex_);
  return transcriptText();
}

void StreamingUnifiedAsrManager::setPartialTranscriptCallback(PartialTranscriptCallback callback) {
  const std::lock_guard lock(mutex_);
  partialCallback_ = std::move(callback);
}

std::vector<TokenTiming> StreamingUnifiedAsrManager::takePendingTokenTimings() {
  const std::lock_guard lock(mutex_);
  return std::exchange(pendingTokenTimings_, {});
}

std::vector<WordTiming> StreamingUnifiedAsrManager::takeWordTimings() {
  const std::lock_guard lock(mutex_);
  return WordTiming::fromTokenTimings(std::exchange(pendingTokenTimings_, {}));
}

std::vector<int> StreamingUnifiedAsrManager::accumulatedTokenIds() const {
  const std::lock_guard lock(mutex_);
  return accumulatedTokenIds_;
}

int StreamingUnifiedAsrManager::processedChunks() const {
  const std::lock_guard lock(mutex_);
  return processedChunks_;
}

std::int64_t StreamingUnifiedAsrManager::samplesGlobalStart() const {
  const std::lock_guard lock(mutex_);
  return samplesGlobalStart_;
}

void StreamingUnifiedAsrManager::reset() {
  const std::lock_guard lock(mutex_);
  resetLocked();
}

void StreamingUnifiedAsrManager::resetLocked() {
  samples_.clear();
  samplesGlobalStart_ = 0;
  windower_.reset();
  accumulatedTokenIds_.clear();
  transcriptCache_.clear();
  pendingTokenTimings_.clear();
  processedChunks_ = 0;
  vocabSegments_.reset();
  if (rnntDecoder_) rnntDecoder_->reset();
}

void StreamingUnifiedAsrManager::cleanup() {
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
  tokenizer_.reset();
  melExtractor_.reset();
  logger_.info("StreamingUnifiedAsrManager resources cleaned up");
}

}  // namespace corvane
