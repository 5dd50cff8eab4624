#include "engine/asr/streaming/streaming_eou_asr_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string_view>

#include "engine/asr/streaming/encoder_cache_manager.h"
#include "engine/asr/streaming/rnnt_decoder.h"
#include "engine/asr/streaming/streaming_asr_utils.h"
#include "engine/asr/streaming/tokenizer.h"
#include "engine/foundation/asr_error.h"
#include "engine/foundation/audio_converter.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/models/model_load_fallback.h"
#include "engine/models/model_names.h"
#include "engine/models/repo.h"
#include "platform/files/atomic_file.h"
#include "platform/json/json.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::text::integerText;

namespace {

constexpr std::string_view kFusedModelFile = "decoder_joint_decision_fused.mlmodelc";

Repo eouRepo(StreamingChunkSize size) {
  switch (size) {
    case StreamingChunkSize::ms160:
      return Repo::parakeetEou160;
    case StreamingChunkSize::ms320:
      return Repo::parakeetEou320;
    case StreamingChunkSize::ms1280:
      break;
  }
  return Repo::parakeetEou1280;
}

bool fusedDecoderRequested() {
  const char* value = std::getenv("CORV_EOU_FUSED");
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace

StreamingEouAsrManager::StreamingEouAsrManager(platform::ml::MLModelConfiguration configuration,
                                               StreamingChunkSize chunkSize, int eouDebounceMs,
                                               bool debugFeatures)
    : chunkSize_(chunkSize),
      geometry_(streamingChunkGeometry(chunkSize)),
      audioConverter_(std::make_unique<AudioConverter>(static_cast<double>(sampleRate))),
      eouDebounceMs_(eouDebounceMs),
      configuration_(std::move(configuration)),
      debugFeatures_(debugFeatures) {
  logger_.info("Initialized with chunk size: " + integerText(geometry_.chunkMs) +
               "ms, EOU debounce: " + integerText(eouDebounceMs) + "ms");
}

StreamingEouAsrManager::~StreamingEouAsrManager() = default;

std::string StreamingEouAsrManager::displayName() const {
  return "Parakeet EOU 120M (" + integerText(geometry_.chunkMs) + "ms)";
}

bool StreamingEouAsrManager::eouDetected() const {
  const std::lock_guard lock(mutex_);
  return eouDetected_;
}

int StreamingEouAsrManager::eouDebounceMs() const {
  const std::lock_guard lock(mutex_);
  return eouDebounceMs_;
}

void StreamingEouAsrManager::setEouDebounceMs(int milliseconds) {
  const std::lock_guard lock(mutex_);
  eouDebounceMs_ = milliseconds;
}

platform::ml::MLModelConfiguration StreamingEouAsrManager::configuration() const {
  const std::lock_guard lock(mutex_);
  return configuration_;
}

void StreamingEouAsrManager::setEouCallback(TextCallback callback) {
  const std::lock_guard lock(mutex_);
  eouCallback_ = std::move(callback);
}

void StreamingEouAsrManager::setPartialTranscriptCallback(PartialTranscriptCallback callback) {
  const std::lock_guard lock(mutex_);
  partialCallback_ = std::move(callback);
}

std::vector<int> StreamingEouAsrManager::tokenTimestampsMs() const {
  const std::lock_guard lock(mutex_);
  return accumulatedTokenTimestampsMs_;
}

std::vector<std::string> StreamingEouAsrManager::rawTokenStrings() const {
  const std::lock_guard lock(mutex_);
  return accumulatedRawTokenStrings_;
}

std::vector<int> StreamingEouAsrManager::eouTimestampsMs() const {
  const std::lock_guard lock(mutex_);
  return accumulatedEouTimestampsMs_;
}

std::string StreamingEouAsrManager::partialTranscript() const {
  const std::lock_guard lock(mutex_);
  return transcriptLocked();
}

std::string StreamingEouAsrManager::transcriptLocked() const {
  if (!tokenizer_) return "";
  return StreamingAsrUtils::tokensToText(accumulatedTokenIds_, *tokenizer_);
}

void StreamingEouAsrManager::loadModels() { downloadAndLoadModels(); }

void StreamingEouAsrManager::loadModelsFromDirectory(const std::filesystem::path& folder) {
  const std::lock_guard lock(mutex_);
  loadFromDirectoryLocked(folder);
}

void StreamingEouAsrManager::loadFromDirectoryLocked(const std::filesystem::path& folder) {
  logger_.info("Loading CoreML models from " + folder.string() + "...");
  using platform::ml::MLModel;
  streamingEncoder_ = MLModel::load(folder / ModelNames::ParakeetEOU::encoderFile, configuration_);
  decoder_ = MLModel::load(folder / ModelNames::ParakeetEOU::decoderFile, configuration_);
  joint_ = MLModel::load(folder / ModelNames::ParakeetEOU::jointDecisionFile, configuration_);
  tokenizer_ = std::make_unique<Tokenizer>(folder / ModelNames::ParakeetEOU::vocabularyFile);

  std::shared_ptr<const MLModel> fused;
  if (fusedDecoderRequested()) {
    const std::filesystem::path fusedPath = folder / kFusedModelFile;
    if (std::filesystem::exists(fusedPath)) {
      fused = MLModel::load(fusedPath, configuration_);
      logger_.info(
          "CORV_EOU_FUSED=1: using fused decoder+joint_decision (1 dispatch per RNNT step)");
    } else {
      logger_.warning("CORV_EOU_FUSED=1 set but " + std::string(kFusedModelFile) +
                      " not found in " + folder.string() + "; using reference decoder+joint path");
    }
  }
  rnntDecoder_ = std::make_unique<RnntDecoder>(decoder_, joint_, std::move(fused));
  resetStatesLocked();
  audioBuffer_.clear();
  logger_.info("Models loaded successfully.");
}

void StreamingEouAsrManager::downloadAndLoadModels(
    std::optional<std::filesystem::path> folder,
    std::optional<platform::ml::MLModelConfiguration> configuration, ProgressHandler progress) {
  const std::lock_guard lock(mutex_);
  if (configuration) configuration_ = std::move(*configuration);
  const std::filesystem::path base = folder
                                         ? *folder
                                         : MLModelConfigurationUtils::applicationSupportFolder() /
                                               "Corvane" / "Models" / "parakeet-eou-streaming";
  const Repo repo = eouRepo(chunkSize_);
  const std::filesystem::path modelFolder = base / folderName(repo);
  DownloadUtils::prepareAndLoad(repo, base, ModelNames::ParakeetEOU::requiredModels(), std::nullopt,
                                DownloadConfig{1800, 1048576, 120, 4}, progress,
                                [&] { loadFromDirectoryLocked(modelFolder); });
}

void StreamingEouAsrManager::resetStates() {
  const std::lock_guard lock(mutex_);
  resetStatesLocked();
}

void StreamingEouAsrManager::resetStatesLocked() {
  encoderState_.preCache = EncoderCacheManager::makeZeroArray({1, 128, geometry_.preCacheFrames},
                                                              MLMultiArrayDataType::float32);
  const auto& shapes = EncoderCacheManager::endOfUtteranceCacheConfig();
  auto caches = EncoderCacheManager::makeInitialCaches(shapes.channelShape, shapes.timeShape,
                                                       shapes.lenShape);
  encoderState_.cacheLastChannel = std::move(caches.channel);
  encoderState_.cacheLastTime = std::move(caches.time);
  encoderState_.cacheLastChannelLen = std::move(caches.length);
}

void StreamingEouAsrManager::appendAudio(const platform::audio::PcmBuffer& buffer) {
  const std::lock_guard lock(mutex_);
  StreamingAsrUtils::appendConverted(buffer, *audioConverter_, audioBuffer_);
}

std::string StreamingEouAsrManager::processAudio(const platform::audio::PcmBuffer& buffer) {
  const std::lock_guard lock(mutex_);
  StreamingAsrUtils::appendConverted(buffer, *audioConverter_, audioBuffer_);
  runWindowLoop();
  return "";
}

void StreamingEouAsrManager::processBufferedAudio() {
  const std::lock_guard lock(mutex_);
  runWindowLoop();
}

void StreamingEouAsrManager::appendSilence(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) {
    throw std::invalid_argument("Silence duration must be finite and not negative");
  }
  const double samples = std::trunc(seconds * sampleRate);
  // More than a day of zeros is not silence a caller means to buffer.
  if (samples > 24.0 * 3600 * sampleRate) {
    throw std::invalid_argument("Silence duration is longer than a day");
  }
  const std::lock_guard lock(mutex_);
  audioBuffer_.insert(audioBuffer_.end(), static_cast<std::size_t>(samples), 0.0f);
}

void StreamingEouAsrManager::runWindowLoop() {
  const auto window = static_cast<std::size_t>(geometry_.chunkSamples);
  const auto shift = static_cast<std::size_t>(geometry_.shiftSamples);
  while (audioBuffer_.size() >= window) {
    processChunkLocked(std::span<const float>(audioBuffer_).first(window));
    audioBuffer_.erase(
        audioBuffer_.begin(),
        audioBuffer_.begin() + static_cast<std::ptrdiff_t>(std::min(audioBuffer_.size(), shift)));
  }
}

void StreamingEouAsrManager::processChunk(std::span<const float> window) {
  const std::lock_guard lock(mutex_);
  processChunkLocked(window);
}

EouMelFrontEnd::Features StreamingEouAsrManager::computeMelFeatures(std::span<const float> samples,
                                                                    float previousSample) {
  const std::lock_guard lock(mutex_);
  return melProcessor_.compute(samples, previousSample);
}

void StreamingEouAsrManager::processChunkLocked(std::span<const float> window) {
  if (!streamingEncoder_ || !encoderState_.preCache || !encoderState_.cacheLastChannel ||
      !encoderState_.cacheLastTime || !encoderState_.cacheLastChannelLen || !rnntDecoder_) {
    throw ASRError::notInitialized();
  }
  EouMelFrontEnd::Features features = melProcessor_.compute(window, 0.0f);
  auto signal = MLMultiArray::create({1, EouMelFrontEnd::bands, features.totalFrames},
                                     MLMultiArrayDataType::float32);
  std::copy(features.values.begin(), features.values.end(), signal->data<float>());
  auto length = MLMultiArray::create({1}, MLMultiArrayDataType::int32, features.validFrames);

  const platform::ml::MLDictionaryFeatureProvider input(
      std::map<std::string, std::shared_ptr<MLMultiArray>>{
          {"audio_signal", signal},
          {"audio_length", length},
          {"pre_cache", encoderState_.preCache},
          {"cache_last_channel", encoderState_.cacheLastChannel},
          {"cache_last_time", encoderState_.cacheLastTime},
          {"cache_last_channel_len", encoderState_.cacheLastChannelLen}});
  const auto output = streamingEncoder_->prediction(input);

  // The new caches are taken only once the whole window has succeeded: a retry of a failed
  // window must see the caches the window started from.
  EncoderState next = encoderState_;
  const auto takeIfPresent = [&output](std::string_view name,
                                       std::shared_ptr<MLMultiArray>& field) {
    const auto value = output->featureValue(name);
    if (value && value->multiArrayValue()) field = value->multiArrayValue();
  };
  takeIfPresent("new_pre_cache", next.preCache);
  takeIfPresent("new_cache_last_channel", next.cacheLastChannel);
  takeIfPresent("new_cache_last_time", next.cacheLastTime);
  takeIfPresent("new_cache_last_channel_len", next.cacheLastChannelLen);
  const auto encoded = output->featureValue("encoded_output");
  if (!encoded || !encoded->multiArrayValue()) {
    throw ASRError::processingFailed("Missing encoder output");
  }

  // The decoder commits its own state only when the decode succeeds; nothing below can fail.
  const RnntDecoder::DecodeResult result =
      rnntDecoder_->decode(*encoded->multiArrayValue(), 0, geometry_.encoderFrames);
  encoderState_ = std::move(next);
  if (debugFeatures_) {
    debugFeatureBuffer_.insert(debugFeatureBuffer_.end(), features.values.begin(),
                               features.values.end());
  }

  const int windowIndex = processedChunks_;
  const bool hasTokens = !result.tokenIds.empty();
  accumulatedTokenIds_.insert(accumulatedTokenIds_.end(), result.tokenIds.begin(),
                              result.tokenIds.end());
  if (tokenizer_ && hasTokens) {
    for (const int id : result.tokenIds) {
      const auto piece = tokenizer_->idToToken().find(id);
      accumulatedRawTokenStrings_.push_back(
          piece != tokenizer_->idToToken().end() ? piece->second : "<id:" + integerText(id) + ">");
    }
  }
  const int msPerFrame = geometry_.msPerEncoderFrame();
  for (const int frame : result.tokenFrames) {
    accumulatedTokenTimestampsMs_.push_back((windowIndex * geometry_.encoderFrames + frame) *
                                            msPerFrame);
  }
  totalSamplesProcessed_ += geometry_.shiftSamples;

  std::vector<std::function<void()>> calls;
  if (partialCallback_ && tokenizer_ && hasTokens) {
    calls.push_back([callback = partialCallback_, text = transcriptLocked()] { callback(text); });
  }
  applyEndOfUtterance(hasTokens, result.eouDetected, windowIndex, calls);
  processedChunks_ += 1;
  for (const auto& call : calls) call();
}

void StreamingEouAsrManager::applyEndOfUtterance(bool windowHadTokens, bool predicted,
                                                 int windowIndex,
                                                 std::vector<std::function<void()>>& calls) {
  if (windowHadTokens) {
    eouFirstDetectedAt_.reset();
    return;
  }
  if (!eouFirstDetectedAt_ && !predicted) return;
  const long long now = totalSamplesProcessed_;
  if (eouDetected_) {
    if (!eouFirstDetectedAt_) eouFirstDetectedAt_ = now;
    return;
  }
  const long long first = eouFirstDetectedAt_.value_or(now);
  eouFirstDetectedAt_ = first;
  if ((now - first) * 1000 / sampleRate < eouDebounceMs_) return;
  const int at = static_cast<int>(now * 1000 / sampleRate);
  eouDetected_ = true;
  logger_.info("EOU confirmed at chunk " + integerText(windowIndex) + " (" + integerText(at) +
               "ms)");
  accumulatedEouTimestampsMs_.push_back(at);
  if (eouCallback_ && tokenizer_) {
    calls.push_back([callback = eouCallback_, text = transcriptLocked()] { callback(text); });
  }
}

std::string StreamingEouAsrManager::finish() {
  const std::lock_guard lock(mutex_);
  runWindowLoop();
  StreamingAsrUtils::flushPadded(
      audioBuffer_, static_cast<std::size_t>(geometry_.chunkSamples),
      [this](std::span<const float> window) { processChunkLocked(window); });
  if (!tokenizer_) return "";
  std::string text = transcriptLocked();
  accumulatedTokenIds_.clear();
  accumulatedTokenTimestampsMs_.clear();
  accumulatedRawTokenStrings_.clear();
  accumulatedEouTimestampsMs_.clear();
  return text;
}

void StreamingEouAsrManager::reset() {
  const std::lock_guard lock(mutex_);
  resetLocked();
}

void StreamingEouAsrManager::resetLocked() {
  audioBuffer_.clear();
  accumulatedTokenIds_.clear();
  accumulatedTokenTimestampsMs_.clear();
  accumulatedRawTokenStrings_.clear();
  accumulatedEouTimestampsMs_.clear();
  debugFeatureBuffer_.clear();
  processedChunks_ = 0;
  totalSamplesProcessed_ = 0;
  eouDetected_ = false;
  eouFirstDetectedAt_.reset();
  try {
    resetStatesLocked();
  } catch (const std::exception& error) {
    logger_.error(std::string("Encoder state reset failed; keeping the previous state: ") +
                  error.what());
  }
  if (rnntDecoder_) rnntDecoder_->reset();
}

void StreamingEouAsrManager::cleanup() {
  const std::lock_guard lock(mutex_);
  resetLocked();
  streamingEncoder_.reset();
  decoder_.reset();
  joint_.reset();
  rnntDecoder_.reset();
  tokenizer_.reset();
  encoderState_ = {};
  logger_.info("StreamingEouAsrManager resources cleaned up");
}

void StreamingEouAsrManager::dumpDebugFeatures(const std::filesystem::path& file) const {
  using platform::json::JsonBuilder;
  const std::lock_guard lock(mutex_);
  JsonBuilder features = JsonBuilder::array();
  for (const float value : debugFeatureBuffer_) features.append(JsonBuilder::number(value));
  JsonBuilder document = JsonBuilder::object();
  document.set("mel_features", std::move(features));
  document.set("count",
               JsonBuilder::integer(static_cast<std::int64_t>(debugFeatureBuffer_.size())));
  platform::files::writeFileAtomically(file, document.serialize(true));
  logger_.info("Dumped " + integerText(debugFeatureBuffer_.size()) + " features to " +
               file.string());
}

}  // namespace corvane
