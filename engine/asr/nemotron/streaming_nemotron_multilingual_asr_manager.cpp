#include "engine/asr/nemotron/streaming_nemotron_multilingual_asr_manager.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <limits>
#include <map>
#include <utility>

#include "engine/asr/nemotron/decoder/multilingual_speculative_decode.h"
#include "engine/asr/nemotron/decoder/multilingual_step_paths.h"
#include "engine/asr/nemotron/nemotron_mel_extractor.h"
#include "engine/asr/nemotron/nemotron_multilingual_tokenizer.h"
#include "engine/asr/nemotron/nemotron_vocabulary_bias.h"
#include "engine/asr/nemotron/streaming_nemotron_multilingual_stream.h"
#include "engine/asr/streaming/encoder_cache_manager.h"
#include "engine/asr/streaming/streaming_asr_utils.h"
#include "engine/asr/vocabulary/custom_vocabulary.h"
#include "engine/foundation/asr_error.h"
#include "engine/foundation/audio_converter.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/ml_state.h"
#include "platform/text/number_text.h"

namespace corvane {

using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

platform::ml::MLModelConfiguration multilingualDefaultConfiguration() {
  platform::ml::MLModelConfiguration configuration;
  configuration.computeUnits = platform::ml::MLComputeUnits::cpuAndNeuralEngine;
  configuration.allowLowPrecisionAccumulationOnGPU = true;
  return configuration;
}

std::optional<std::string_view> multilingualEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

std::string asciiLowercase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// Speculation is on unless switched off by "0", "false" or "no" in any case.
bool smartSpeculationEnabled() {
  const auto value = multilingualEnvironment("CORVANE_ENABLE_SMART_SPECULATIVE");
  if (!value) return true;
  const std::string lowered = asciiLowercase(*value);
  return lowered != "0" && lowered != "false" && lowered != "no";
}

std::uint64_t multilingualNanosSince(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count());
}

// The bytes of every tensor a model state holds, to put back when a chunk fails after the
// stateful encoder already advanced it.
std::vector<std::pair<std::string, std::vector<std::byte>>> snapshotState(
    platform::ml::MLState& state) {
  std::vector<std::pair<std::string, std::vector<std::byte>>> snapshot;
  for (const std::string& name : state.names()) {
    state.withMultiArray(name, [&](MLMultiArray& array) {
      const auto* bytes = static_cast<const std::byte*>(array.dataPointer());
      snapshot.emplace_back(name, std::vector<std::byte>(bytes, bytes + array.storageByteCount()));
    });
  }
  return snapshot;
}

void restoreState(platform::ml::MLState& state,
                  const std::vector<std::pair<std::string, std::vector<std::byte>>>& snapshot) {
  for (const auto& [name, bytes] : snapshot) {
    state.withMultiArray(name, [&](MLMultiArray& array) {
      std::memcpy(array.dataPointer(), bytes.data(),
                  std::min(bytes.size(), array.storageByteCount()));
    });
  }
}

bool biasLogEnabledOnce() {
  static const bool enabled = biasLogEnabledBy(multilingualEnvironment("CORVANE_BIAS_LOG"));
  return enabled;
}

}  // namespace

const NemotronVoiceGateSettings& NemotronVoiceGateSettings::fromEnvironment() {
  static const NemotronVoiceGateSettings settings{
      thresholdFrom(multilingualEnvironment("CORVANE_VAD_RMS_THRESHOLD")),
      hangoverFrom(multilingualEnvironment("CORVANE_VAD_HANGOVER_CHUNKS"))};
  return settings;
}

float NemotronVoiceGateSettings::thresholdFrom(std::optional<std::string_view> value) {
  if (!value || value->empty()) return 0;
  float parsed = 0;
  const char* end = value->data() + value->size();
  // Both plain and hexadecimal spellings read as C-locale numbers.
  auto [at, error] = std::from_chars(value->data(), end, parsed, std::chars_format::general);
  if (error != std::errc() || at != end) {
    const std::string_view text = *value;
    const bool negative = !text.empty() && text.front() == '-';
    std::string_view digits =
        negative || (!text.empty() && text.front() == '+') ? text.substr(1) : text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
      auto [hexAt, hexError] = std::from_chars(digits.data() + 2, digits.data() + digits.size(),
                                               parsed, std::chars_format::hex);
      if (hexError != std::errc() || hexAt != digits.data() + digits.size()) return 0;
      if (negative) parsed = -parsed;
    } else {
      return 0;
    }
  }
  return parsed > 0 && parsed < 1 ? parsed : 0;
}

std::int64_t NemotronVoiceGateSettings::hangoverFrom(std::optional<std::string_view> value) {
  if (!value || value->empty()) return 2;
  std::string_view text = *value;
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return 2;
  }
  std::int64_t parsed = 0;
  const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || at != text.data() + text.size()) return 2;
  return parsed > 0 ? parsed : 2;
}

StreamingNemotronMultilingualAsrManager::StreamingNemotronMultilingualAsrManager(
    std::optional<platform::ml::MLModelConfiguration> configuration)
    : mlConfiguration_(configuration ? std::move(*configuration)
                                     : multilingualDefaultConfiguration()),
      audioConverter_(std::make_unique<AudioConverter>(16000.0)),
      currentPromptId_(static_cast<std::int32_t>(config_.defaultPromptId)) {}

StreamingNemotronMultilingualAsrManager::~StreamingNemotronMultilingualAsrManager() = default;

void StreamingNemotronMultilingualAsrManager::setCapabilities(
    const NemotronMultilingualCapabilities& capabilities) {
  const std::lock_guard lock(mutex_);
  capabilities_ = capabilities;
}

void StreamingNemotronMultilingualAsrManager::setBlankRescue(
    const NemotronBlankRescueSettings& settings) {
  const std::lock_guard lock(mutex_);
  blankRescueSettings_ = settings;
}

void StreamingNemotronMultilingualAsrManager::setVoiceGate(
    const NemotronVoiceGateSettings& settings) {
  const std::lock_guard lock(mutex_);
  voiceGate_ = settings;
}

void StreamingNemotronMultilingualAsrManager::loadSharedModels(
    const SharedNemotronMultilingualModels& shared) {
  const std::lock_guard lock(mutex_);
  // A set the decoder cannot run is refused before anything of the old one is replaced.
  validateMultilingualModelSet(shared);
  if (!shared.tokenizer) throw ASRError::processingFailed("The model set has no tokenizer");
  mlConfiguration_ = shared.mlConfiguration;
  config_ = shared.config;
  currentPromptId_ = static_cast<std::int32_t>(config_.defaultPromptId);
  melExtractor_ = std::make_unique<NemotronMelExtractor>(config_.melFeatures);
  prefetchMelExtractor_ = std::make_unique<NemotronMelExtractor>(config_.melFeatures);
  models_ = shared;
  batchedK_ = batchedJointFrames(shared, batchedK_);
  resetStatesLocked();
  makeStateBuffers(tensors_, {config_.decoderLayers, 1, config_.decoderHidden});
  options_.encoder = makePredictionOptions(models_.encoder.get());
  options_.decoder = makePredictionOptions(models_.decoder.get(), &tensors_);
  options_.joint = makePredictionOptions(models_.joint.get());
  options_.decoderJoint = makePredictionOptions(models_.decoderJoint.get(), &tensors_);
  options_.decoderJointArgmax = makePredictionOptions(models_.decoderJointArgmax.get(), &tensors_);
  options_.decoderJointNoEncProj =
      makePredictionOptions(models_.decoderJointNoEncProj.get(), &tensors_);
  options_.jointNoEncProjBatched = makePredictionOptions(models_.jointNoEncProjBatched.get());
  try {
    tensors_.encoderStepBuf =
        MLMultiArray::create({1, config_.encoderDim, 1}, MLMultiArrayDataType::float32);
  } catch (const std::exception&) {
    tensors_.encoderStepBuf.reset();
  }
  try {
    tensors_.encoderProjStepBuf =
        MLMultiArray::create({1, 1, nemotronProjectionWidth}, MLMultiArrayDataType::float32);
  } catch (const std::exception&) {
    tensors_.encoderProjStepBuf.reset();
  }
  tensors_.tokenInputBuf = MLMultiArray::create({1, 1}, MLMultiArrayDataType::int32);
  tensors_.tokenLenBuf = MLMultiArray::create({1}, MLMultiArrayDataType::int32, 1);
  logger_.info("Nemotron multilingual manager initialized from shared models (" +
               platform::text::integerText(config_.chunkMs) + "ms chunks).");
}

void StreamingNemotronMultilingualAsrManager::loadModelsFromDirectory(
    const std::filesystem::path& folder) {
  NemotronMultilingualCapabilities capabilities;
  {
    const std::lock_guard lock(mutex_);
    capabilities = capabilities_;
  }
  const SharedNemotronMultilingualModels shared = load(folder, configuration(), capabilities);
  loadSharedModels(shared);
  const std::lock_guard lock(mutex_);
  modelDirectory_ = folder;
}

platform::ml::MLModelConfiguration StreamingNemotronMultilingualAsrManager::configuration() const {
  const std::lock_guard lock(mutex_);
  return mlConfiguration_;
}

void StreamingNemotronMultilingualAsrManager::setPartialTranscriptCallback(
    PartialCallback callback) {
  const std::lock_guard lock(mutex_);
  partialCallback_ = std::move(callback);
}

void StreamingNemotronMultilingualAsrManager::setLanguage(
    const std::optional<std::string>& languageCode) {
  const std::lock_guard lock(mutex_);
  const std::int64_t id = config_.promptId(languageCode.value_or(""));
  currentPromptId_ = static_cast<std::int32_t>(id);
  currentLanguageCode_ = languageCode;
  logger_.info("Prompt id set to " + platform::text::integerText(id) + " for language " +
               languageCode.value_or("auto"));
  if (useForcedPrefix_) {
    try {
      seedForcedPrefixLocked();
    } catch (const std::exception& error) {
      logger_.error(std::string("Forced prefix seeding failed: ") + error.what());
    }
  }
}

void StreamingNemotronMultilingualAsrManager::setUseForcedPrefix(bool enabled) {
  const std::lock_guard lock(mutex_);
  useForcedPrefix_ = enabled;
  logger_.info(std::string("Forced prefix ") + (enabled ? "enabled" : "disabled"));
  if (!enabled) return;
  try {
    seedForcedPrefixLocked();
  } catch (const std::exception& error) {
    logger_.error(std::string("Forced prefix seeding failed: ") + error.what());
  }
}

bool StreamingNemotronMultilingualAsrManager::isForcedPrefixEnabled() const {
  const std::lock_guard lock(mutex_);
  return useForcedPrefix_;
}

void StreamingNemotronMultilingualAsrManager::setPromptId(std::int64_t id) {
  const std::lock_guard lock(mutex_);
  if (id < std::numeric_limits<std::int32_t>::min() ||
      id > std::numeric_limits<std::int32_t>::max()) {
    throw ASRError::processingFailed("A prompt id must fit in 32 bits");
  }
  currentPromptId_ = static_cast<std::int32_t>(id);
}

std::int64_t StreamingNemotronMultilingualAsrManager::promptId() const {
  const std::lock_guard lock(mutex_);
  return currentPromptId_;
}

std::optional<std::string> StreamingNemotronMultilingualAsrManager::detectedLanguage() const {
  const std::lock_guard lock(mutex_);
  return firstDetectedLanguage_;
}

void StreamingNemotronMultilingualAsrManager::setAppendTerminalPunctuation(bool enabled) {
  const std::lock_guard lock(mutex_);
  appendTerminalPunctuation_ = enabled;
}

void StreamingNemotronMultilingualAsrManager::seedForcedPrefixLocked() {
  if (!useForcedPrefix_ || !currentLanguageCode_ || !models_.tokenizer || !models_.decoder ||
      !stream_ || !stream_->hState || !stream_->cState) {
    return;
  }
  const auto tag = models_.tokenizer->languageTagTokenId(*currentLanguageCode_);
  if (!tag) {
    logger_.info("Forced prefix: no lang-tag token for " + *currentLanguageCode_ +
                 "; skipping seed");
    return;
  }
  const auto output = models_.decoder->prediction(platform::ml::MLDictionaryFeatureProvider(
      std::map<std::string, std::shared_ptr<MLMultiArray>>{
          {"token",
           MLMultiArray::create({1, 1}, MLMultiArrayDataType::int32, static_cast<double>(*tag))},
          {"token_length", MLMultiArray::create({1}, MLMultiArrayDataType::int32, 1)},
          {"h_in", stream_->hState},
          {"c_in", stream_->cState}}));
  const auto h = output->featureValue("h_out");
  const auto c = output->featureValue("c_out");
  if (!h || !h->multiArrayValue() || !c || !c->multiArrayValue()) {
    logger_.warning("Forced prefix: decoder did not return h_out/c_out; skipping");
    return;
  }
  stream_->hState = h->multiArrayValue();
  stream_->cState = c->multiArrayValue();
  stream_->lastToken = static_cast<std::int32_t>(*tag);
  if (!firstDetectedLanguage_) firstDetectedLanguage_ = currentLanguageCode_;
  logger_.info("Forced prefix: seeded decoder with lang-tag token id " +
               platform::text::integerText(*tag) + " for " + *currentLanguageCode_);
}

void StreamingNemotronMultilingualAsrManager::setCustomVocabulary(
    std::vector<CustomVocabularyTerm> terms) {
  const std::lock_guard lock(mutex_);
  vocabularyTerms_ = std::move(terms);
  rebuildVocabularyBiasLocked();
}

void StreamingNemotronMultilingualAsrManager::rebuildVocabularyBiasLocked() {
  if (vocabularyTerms_.empty() || !models_.tokenizer) {
    vocabularyBias_.reset();
    return;
  }
  const bool onlyArgmax = !models_.decoderJointNoEncProj && models_.decoderJointArgmax &&
                          !models_.decoderJoint && !(models_.decoder && models_.joint);
  std::error_code ignored;
  if (onlyArgmax && modelDirectory_ &&
      (std::filesystem::exists(*modelDirectory_ / "decoder_joint.mlmodelc", ignored) ||
       std::filesystem::exists(*modelDirectory_ / "decoder_joint.mlpackage", ignored))) {
    try {
      models_.decoderJoint = loadModel(*modelDirectory_, "decoder_joint", mlConfiguration_);
      options_.decoderJoint = makePredictionOptions(models_.decoderJoint.get(), &tensors_);
      logger_.info(
          "Loaded decoder_joint for custom vocabulary — the fused-argmax (B2) path exposes no "
          "logits, so biased decoding uses B1");
    } catch (const std::exception& error) {
      logger_.warning("Custom vocabulary: failed to load decoder_joint from " +
                      modelDirectory_->string() + ": " + error.what());
    }
  }
  if (onlyArgmax && !models_.decoderJoint) {
    vocabularyBias_.reset();
    logger_.error(
        "Custom vocabulary requires a logits-producing step decoder, but only the fused-argmax "
        "(decoder_joint_argmax) asset is loaded. Vocabulary biasing is DISABLED. Ship the "
        "decoder_joint_noencproj or decoder_joint asset to enable it.");
    return;
  }
  const auto tooHeavy = std::count_if(
      vocabularyTerms_.begin(), vocabularyTerms_.end(), [](const CustomVocabularyTerm& term) {
        return term.weight() && *term.weight() > NemotronVocabularyBias::largestUsableWeight;
      });
  if (tooHeavy > 0) {
    logger_.warning("Custom vocabulary: " + platform::text::integerText(tooHeavy) +
                    " term(s) with weight > 6.0 use the 4.5 default instead (a weight that large "
                    "is a CTC rescoring value, not a per-token logit bonus)");
  }
  std::map<std::int64_t, std::string> vocabulary;
  for (const auto& [id, piece] : models_.tokenizer->base().idToToken()) {
    if (id >= 0 && id < config_.vocabSize) vocabulary.emplace(id, piece);
  }
  auto bias = NemotronVocabularyBias::make(vocabularyTerms_, vocabulary);
  if (!bias) {
    vocabularyBias_.reset();
    logger_.warning("Custom vocabulary: no usable terms after length/weight guards");
    return;
  }
  vocabularyBias_ = std::make_unique<NemotronVocabularyBias>(std::move(*bias));
  if (!models_.decoderJointNoEncProj && models_.decoderJointArgmax) {
    logger_.info(
        "Custom vocabulary active: preferring the logits-producing step decoder over the "
        "fused-argmax (decoder_joint_argmax) asset so emissions can be biased");
  }
}

void StreamingNemotronMultilingualAsrManager::logBiasFlip(std::int64_t from, std::int64_t to,
                                                          float fromLogit, float toLogit) const {
  if (!biasLogEnabledOnce()) return;
  const auto piece = [&](std::int64_t id) -> std::string {
    if (id == config_.blankIdx) return "<blank>";
    if (!models_.tokenizer) return "?";
    return models_.tokenizer->tokenPiece(id).value_or("?");
  };
  std::cerr << biasFlipLine(piece(from), fromLogit, piece(to), toLogit);
}

void StreamingNemotronMultilingualAsrManager::resetStates() {
  const std::lock_guard lock(mutex_);
  resetStatesLocked();
}

void StreamingNemotronMultilingualAsrManager::resetStatesLocked() {
  resetModelStatesLocked();
  rescue_ = BlankRescue{};
}

void StreamingNemotronMultilingualAsrManager::resetModelStatesLocked() {
  auto stream = std::make_unique<Stream>();
  if (stream_) stream->encoderState = stream_->encoderState;
  auto caches = EncoderCacheManager::makeInitialCaches(config_.cacheChannelShape,
                                                       config_.cacheTimeShape, {1});
  stream->encoder.cacheChannel = std::move(caches.channel);
  stream->encoder.cacheTime = std::move(caches.time);
  stream->encoder.cacheLen = std::move(caches.length);
  if (capabilities_.supportsModelState && models_.encoder &&
      !models_.encoder->modelDescription().stateDescriptions.empty()) {
    stream->encoderState = models_.encoder->makeState();
  }
  stream->encoder.cacheLen->setValue(0, 1);
  stream->hState = EncoderCacheManager::makeZeroArray(
      {config_.decoderLayers, 1, config_.decoderHidden}, MLMultiArrayDataType::float32);
  stream->cState = EncoderCacheManager::makeZeroArray(
      {config_.decoderLayers, 1, config_.decoderHidden}, MLMultiArrayDataType::float32);
  stream->lastToken = static_cast<std::int32_t>(config_.blankIdx);
  stream_ = std::move(stream);
}

void StreamingNemotronMultilingualAsrManager::reset() {
  const std::lock_guard lock(mutex_);
  audioBuffer_.clear();
  audioBufferOffset_ = 0;
  accumulatedTokenIds_.clear();
  accumulatedTokenTimings_.clear();
  lastFinishTokenTimings_.clear();
  processedChunks_ = 0;
  absoluteFrameBase_ = 0;
  firstDetectedLanguage_.reset();
  if (vocabularyBias_) vocabularyBias_->resetTail();
  try {
    resetStatesLocked();
  } catch (const std::exception& error) {
    logger_.error(std::string("Failed to reset states: ") + error.what());
  }
  if (useForcedPrefix_) {
    try {
      seedForcedPrefixLocked();
    } catch (const std::exception& error) {
      logger_.error(std::string("Forced prefix seeding failed: ") + error.what());
    }
  }
}

void StreamingNemotronMultilingualAsrManager::cleanup() {
  reset();
  const std::lock_guard lock(mutex_);
  melExtractor_.reset();
  prefetchMelExtractor_.reset();
  models_.encoder.reset();
  models_.decoder.reset();
  models_.joint.reset();
  models_.tokenizer.reset();
  stream_.reset();
  logger_.info("StreamingNemotronMultilingualAsrManager resources cleaned up");
}

void StreamingNemotronMultilingualAsrManager::requireDecodePath(bool needsTokenizer) const {
  const bool hasStep = models_.decoderJoint || models_.decoderJointNoEncProj ||
                       models_.decoderJointArgmax || (models_.decoder && models_.joint);
  if (!melExtractor_ || !models_.encoder || !hasStep || (needsTokenizer && !models_.tokenizer)) {
    throw ASRError::notInitialized();
  }
}

void StreamingNemotronMultilingualAsrManager::appendAudio(
    const platform::audio::PcmBuffer& buffer) {
  const std::lock_guard lock(mutex_);
  StreamingAsrUtils::appendConverted(buffer, *audioConverter_, audioBuffer_);
}

void StreamingNemotronMultilingualAsrManager::appendSamples(std::span<const float> samples) {
  const std::lock_guard lock(mutex_);
  audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end());
}

std::string StreamingNemotronMultilingualAsrManager::processAudio(
    const platform::audio::PcmBuffer& buffer) {
  const std::lock_guard lock(mutex_);
  requireDecodePath(false);
  StreamingAsrUtils::appendConverted(buffer, *audioConverter_, audioBuffer_);
  decodeBufferedChunks();
  return "";
}

std::string StreamingNemotronMultilingualAsrManager::processSamples(
    std::span<const float> samples) {
  const std::lock_guard lock(mutex_);
  requireDecodePath(false);
  audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end());
  decodeBufferedChunks();
  return "";
}

void StreamingNemotronMultilingualAsrManager::decodeBufferedChunks() {
  const auto chunk = static_cast<std::size_t>(config_.chunkSamples());
  while (audioBuffer_.size() - audioBufferOffset_ >= chunk) {
    const std::span<const float> samples =
        std::span<const float>(audioBuffer_).subspan(audioBufferOffset_, chunk);
    std::optional<std::vector<float>> next;
    if (audioBuffer_.size() - (audioBufferOffset_ + chunk) >= chunk) {
      const auto from =
          audioBuffer_.begin() + static_cast<std::ptrdiff_t>(audioBufferOffset_ + chunk);
      next.emplace(from, from + static_cast<std::ptrdiff_t>(chunk));
    }
    decodeIntakeChunk(samples, std::move(next));
    audioBufferOffset_ += chunk;
    if (audioBufferOffset_ > 16 * chunk) {
      audioBuffer_.erase(audioBuffer_.begin(),
                         audioBuffer_.begin() + static_cast<std::ptrdiff_t>(audioBufferOffset_));
      audioBufferOffset_ = 0;
    }
  }
}

MultilingualStepModels StreamingNemotronMultilingualAsrManager::stepModels() const {
  MultilingualStepModels models;
  models.decoder = models_.decoder;
  models.joint = models_.joint;
  models.decoderJoint = models_.decoderJoint;
  models.decoderJointArgmax = models_.decoderJointArgmax;
  models.decoderJointNoEncProj = models_.decoderJointNoEncProj;
  models.jointNoEncProjBatched = models_.jointNoEncProjBatched;
  models.batchedK = batchedK_;
  return models;
}

void StreamingNemotronMultilingualAsrManager::decodeChunk(std::span<const float> samples,
                                                          std::optional<std::vector<float>> next) {
  if (!melExtractor_ || !models_.encoder || !models_.tokenizer || !stream_ ||
      !stream_->encoder.cacheChannel || !stream_->encoder.cacheTime || !stream_->encoder.cacheLen ||
      !stream_->hState || !stream_->cState) {
    throw ASRError::notInitialized();
  }
  ++chunkCount_;
  const NemotronVoiceGateSettings& gate =
      voiceGate_ ? *voiceGate_ : NemotronVoiceGateSettings::fromEnvironment();
  // The quiet run is taken over only with the chunk, so a retried chunk counts once.
  std::int64_t lowRun = vadConsecutiveLowChunks_;
  if (gate.rmsThreshold > 0) {
    if (!samples.empty() && samplesRms(samples) >= gate.rmsThreshold) {
      lowRun = 0;
    } else {
      ++lowRun;
      if (lowRun >= gate.hangoverChunks) {
        vadConsecutiveLowChunks_ = lowRun;
        ++vadSkipCount_;
        absoluteFrameBase_ += static_cast<std::int64_t>(samples.size()) / 1280;
        return;
      }
    }
  }

  Stream work = *stream_;
  const bool stateful = capabilities_.supportsModelState && work.encoderState != nullptr;
  std::vector<std::pair<std::string, std::vector<std::byte>>> stateBefore;
  std::shared_ptr<MLMultiArray> encoded;
  std::shared_ptr<MLMultiArray> encoderProj;
  const MultilingualEncoderGeometry geometry{config_.totalMelFrames, config_.melFeatures,
                                             config_.preEncodeCache, currentPromptId_};
  if (work.prefetchedEncoded) {
    const auto start = std::chrono::steady_clock::now();
    encoded = std::move(work.prefetchedEncoded);
    encoderProj = std::move(work.prefetchedEncoderProj);
    work.prefetchedEncoded.reset();
    work.prefetchedEncoderProj.reset();
    prepNanos_ += multilingualNanosSince(start);
  } else {
    if (stateful) stateBefore = snapshotState(*work.encoderState);
    static const platform::ml::MLPredictionOptions freshEncoderOptions;
    MultilingualEncoderRun run;
    try {
      run = runMultilingualEncoder(*models_.encoder, *melExtractor_, samples, work.encoder,
                                   stateful ? work.encoderState.get() : nullptr, geometry,
                                   options_.encoder ? *options_.encoder : freshEncoderOptions);
    } catch (...) {
      if (stateful) restoreState(*work.encoderState, stateBefore);
      throw;
    }
    prepNanos_ += run.melNanos;
    encNanos_ += run.encoderNanos;
    encoded = std::move(run.encoded);
    encoderProj = std::move(run.encoderProj);
    work.encoder = std::move(run.context);
  }
  const std::int64_t frameCount = encoded->shape()[2];

  // The worker sees values only and is always joined before this call returns: a future of
  // std::async waits for its thread when it goes out of scope, error or not. A stateful encoder
  // or a missing next chunk never prefetches, so no thread is started for them.
  std::future<std::optional<MultilingualEncoderRun>> prefetch;
  if (next && !stateful) {
    MultilingualPrefetchRequest request;
    request.nextSamples = std::move(next);
    request.statefulEncoder = stateful;
    request.context = work.encoder;
    request.melExtractor = prefetchMelExtractor_.get();
    request.encoder = models_.encoder;
    request.geometry = geometry;
    request.voiceGateRmsThreshold = gate.rmsThreshold;
    prefetch = std::async(std::launch::async,
                          [request = std::move(request)] { return prefetchNextChunk(request); });
  }

  const MultilingualStepModels models = stepModels();
  MultilingualChunkProgress progress;
  // About a token a frame at most: the steps then never grow these.
  progress.tokens.reserve(static_cast<std::size_t>(frameCount));
  progress.timings.reserve(static_cast<std::size_t>(frameCount));
  progress.lastToken = work.lastToken;
  progress.h = work.hState;
  progress.c = work.cState;
  MultilingualDecodeContext context{models,
                                    config_,
                                    *models_.tokenizer,
                                    vocabularyBias_.get(),
                                    tensors_,
                                    options_,
                                    absoluteFrameBase_,
                                    firstDetectedLanguage_.has_value(),
                                    [this](std::int64_t from, std::int64_t to, float a, float b) {
                                      logBiasFlip(from, to, a, b);
                                    }};
  const std::u32string biasTailBefore = vocabularyBias_ ? vocabularyBias_->tail() : U"";
  const auto decodeStart = std::chrono::steady_clock::now();
  try {
    if (encoderProj && encoderProj->shape().size() == 3 &&
        encoderProj->shape()[2] != nemotronProjectionWidth) {
      throw ASRError::processingFailed("The encoder projection is not [1, T, 640]");
    }
    if (smartSpeculationEnabled() && models.jointNoEncProjBatched && models.decoder &&
        encoderProj) {
      speculativeDecode(context, *encoded, *encoderProj, frameCount, progress);
    } else {
      decodeFramesOneByOne(context, *encoded, encoderProj, frameCount, progress);
    }
  } catch (...) {
    if (vocabularyBias_) vocabularyBias_->restoreTail(biasTailBefore);
    if (stateful) restoreState(*work.encoderState, stateBefore);
    if (prefetch.valid()) prefetch.wait();
    throw;
  }
  decNanos_ += multilingualNanosSince(decodeStart);

  // Nothing below fails the chunk: it is committed whole.
  work.lastToken = progress.lastToken;
  work.hState = committedState(tensors_, std::move(progress.h));
  work.cState = committedState(tensors_, std::move(progress.c));
  *stream_ = std::move(work);
  vadConsecutiveLowChunks_ = lowRun;
  accumulatedTokenIds_.insert(accumulatedTokenIds_.end(), progress.tokens.begin(),
                              progress.tokens.end());
  accumulatedTokenTimings_.insert(accumulatedTokenTimings_.end(), progress.timings.begin(),
                                  progress.timings.end());
  if (!firstDetectedLanguage_ && progress.detectedLanguage) {
    firstDetectedLanguage_ = progress.detectedLanguage;
  }
  speculation_.windowsTotal += progress.speculation.windowsTotal;
  speculation_.windowsAllBlank += progress.speculation.windowsAllBlank;
  speculation_.windowsHitNonBlank += progress.speculation.windowsHitNonBlank;
  absoluteFrameBase_ += frameCount;
  ++processedChunks_;
  if (!progress.tokens.empty() && partialCallback_) partialCallback_(transcriptLocked());

  // The chunk is already committed: a failed look-ahead only costs the next chunk its head start.
  try {
    if (auto ahead = prefetch.valid() ? prefetch.get() : std::nullopt) {
      stream_->prefetchedEncoded = std::move(ahead->encoded);
      stream_->prefetchedEncoderProj = std::move(ahead->encoderProj);
      stream_->encoder = std::move(ahead->context);
    }
  } catch (const std::exception& error) {
    logger_.error(std::string("Prefetch of the next chunk failed; it is encoded again: ") +
                  error.what());
  }
}

std::string StreamingNemotronMultilingualAsrManager::transcriptLocked() {
  if (!models_.tokenizer) return "";
  const NemotronMultilingualDecoded decoded = models_.tokenizer->decode(accumulatedTokenIds_);
  if (!firstDetectedLanguage_ && decoded.detectedLanguage) {
    firstDetectedLanguage_ = decoded.detectedLanguage;
  }
  return decoded.text;
}

std::string StreamingNemotronMultilingualAsrManager::flush() {
  const std::lock_guard lock(mutex_);
  requireDecodePath(true);
  // Every whole chunk first, so audio appended without processing is decoded, not dropped.
  decodeBufferedChunks();
  const std::size_t remaining = audioBuffer_.size() - audioBufferOffset_;
  if (remaining > 0) {
    std::vector<float> padded(
        audioBuffer_.begin() + static_cast<std::ptrdiff_t>(audioBufferOffset_), audioBuffer_.end());
    padded.resize(static_cast<std::size_t>(config_.chunkSamples()), 0.0f);
    decodeIntakeChunk(padded, std::nullopt);
    audioBuffer_.clear();
    audioBufferOffset_ = 0;
  }
  if (blankRescueSettings().active() && rescue_.spanOpen) closeBlankRescueSpan();
  const NemotronMultilingualDecoded decoded = models_.tokenizer->decode(accumulatedTokenIds_);
  if (!firstDetectedLanguage_) firstDetectedLanguage_ = decoded.detectedLanguage;
  lastFinishTokenCount_ = static_cast<std::int64_t>(accumulatedTokenIds_.size());
  lastFinishDetectedLanguage_ = firstDetectedLanguage_;
  lastFinishProcessedChunks_ = processedChunks_;
  lastFinishTokenTimings_ = std::move(accumulatedTokenTimings_);
  accumulatedTokenTimings_.clear();
  accumulatedTokenIds_.clear();
  if (vocabularyBias_) vocabularyBias_->resetTail();
  std::string text = decoded.text;
  if (appendTerminalPunctuation_) {
    text = applyTerminalPunctuation(text, lastFinishDetectedLanguage_);
  }
  return text;
}

std::pair<std::string, std::vector<TokenTiming>> StreamingNemotronMultilingualAsrManager::finish() {
  std::string text = flush();
  const std::lock_guard lock(mutex_);
  return {std::move(text), lastFinishTokenTimings_};
}

std::tuple<std::int64_t, std::optional<std::string>, std::int64_t>
StreamingNemotronMultilingualAsrManager::lastFinishStats() const {
  const std::lock_guard lock(mutex_);
  return {lastFinishTokenCount_, lastFinishDetectedLanguage_, lastFinishProcessedChunks_};
}

std::string StreamingNemotronMultilingualAsrManager::partialTranscript() {
  const std::lock_guard lock(mutex_);
  return transcriptLocked();
}

std::vector<TokenTiming> StreamingNemotronMultilingualAsrManager::tokenTimings() const {
  const std::lock_guard lock(mutex_);
  return accumulatedTokenTimings_;
}

NemotronMultilingualStreamingConfig StreamingNemotronMultilingualAsrManager::config() const {
  const std::lock_guard lock(mutex_);
  return config_;
}

std::int64_t StreamingNemotronMultilingualAsrManager::chunkCount() const {
  const std::lock_guard lock(mutex_);
  return chunkCount_;
}

std::int64_t StreamingNemotronMultilingualAsrManager::vadSkipCount() const {
  const std::lock_guard lock(mutex_);
  return vadSkipCount_;
}

std::int64_t StreamingNemotronMultilingualAsrManager::processedChunks() const {
  const std::lock_guard lock(mutex_);
  return processedChunks_;
}

SpeculationCounts StreamingNemotronMultilingualAsrManager::speculationCounts() const {
  const std::lock_guard lock(mutex_);
  return speculation_;
}

std::uint64_t StreamingNemotronMultilingualAsrManager::prepNanos() const {
  const std::lock_guard lock(mutex_);
  return prepNanos_;
}

std::uint64_t StreamingNemotronMultilingualAsrManager::encNanos() const {
  const std::lock_guard lock(mutex_);
  return encNanos_;
}

std::uint64_t StreamingNemotronMultilingualAsrManager::decNanos() const {
  const std::lock_guard lock(mutex_);
  return decNanos_;
}

}  // namespace corvane
