#include "engine/asr/nemotron/streaming_nemotron_asr_manager.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "engine/asr/nemotron/nemotron_mel_extractor.h"
#include "engine/asr/nemotron/nemotron_step_features.h"
#include "engine/asr/streaming/encoder_cache_manager.h"
#include "engine/asr/streaming/streaming_asr_utils.h"
#include "engine/asr/streaming/tokenizer.h"
#include "engine/foundation/asr_error.h"
#include "engine/foundation/audio_converter.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/models/model_load_fallback.h"
#include "engine/models/model_names.h"
#include "engine/models/repo.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane {

using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

constexpr int nemotronMaxTokensPerFrame = 10;
constexpr double nemotronFrameSeconds = 0.08;

platform::ml::MLModelConfiguration nemotronDefaultConfiguration() {
  platform::ml::MLModelConfiguration configuration;
  configuration.computeUnits = platform::ml::MLComputeUnits::cpuAndNeuralEngine;
  configuration.allowLowPrecisionAccumulationOnGPU = true;
  return configuration;
}

std::shared_ptr<MLMultiArray> requiredOutput(const platform::ml::MLFeatureProvider& output,
                                             std::string_view name, const char* failure) {
  const auto value = output.featureValue(name);
  if (!value || !value->multiArrayValue()) throw ASRError::processingFailed(failure);
  return value->multiArrayValue();
}

std::shared_ptr<MLMultiArray> int32Array(std::vector<std::int64_t> shape, std::int64_t value) {
  return MLMultiArray::create(std::move(shape), MLMultiArrayDataType::int32,
                              static_cast<double>(value));
}

// The declared shape of a model input, when it has a fixed one.
std::optional<std::vector<std::int64_t>> declaredInputShape(const MLModel& model,
                                                            std::string_view name) {
  const auto* input = model.modelDescription().input(name);
  if (input == nullptr || !input->multiArrayConstraint) return std::nullopt;
  const auto& shape = input->multiArrayConstraint->shape;
  if (shape.empty() || std::any_of(shape.begin(), shape.end(), [](auto d) { return d <= 0; })) {
    return std::nullopt;
  }
  return shape;
}

}  // namespace

// Arrays every decoder step reuses instead of allocating. The step model writes "h_out" and
// "c_out" into the two buffers of each pair in turn, so a step never writes the state it reads,
// nor the state its chunk started from, which stays the recognizer's until the chunk succeeds.
struct NemotronStepArrays {
  std::shared_ptr<MLMultiArray> token = MLMultiArray::create({1, 1}, MLMultiArrayDataType::int32);
  std::shared_ptr<MLMultiArray> tokenLength =
      MLMultiArray::create({1}, MLMultiArrayDataType::int32, 1);
  std::shared_ptr<MLMultiArray> encoderFrame;
  std::shared_ptr<MLMultiArray> decoderColumn;
  std::array<std::shared_ptr<MLMultiArray>, 2> hBuffers;
  std::array<std::shared_ptr<MLMultiArray>, 2> cBuffers;
  // The step model's (the fused one, else the decoder) backings for its state outputs.
  platform::ml::MLPredictionOptions stepOptions;

  // Backs "h_out" and "c_out" of `model` where it declares them as float32 `shape`.
  void prepare(const MLModel& model, const std::vector<std::int64_t>& shape) {
    for (auto* buffers : {&hBuffers, &cBuffers}) {
      for (auto& buffer : *buffers) {
        buffer = MLMultiArray::create(shape, MLMultiArrayDataType::float32);
      }
    }
    for (const auto& [name, buffer] : {std::pair{"h_out", hBuffers[0]}, {"c_out", cBuffers[0]}}) {
      const auto* output = model.modelDescription().output(name);
      if (output != nullptr && output->multiArrayConstraint &&
          output->multiArrayConstraint->shape == shape &&
          output->multiArrayConstraint->dataType == MLMultiArrayDataType::float32) {
        stepOptions.outputBackings.emplace(name, buffer);
      }
    }
  }

  // Points the state backings at the buffers that do not hold the state `h`, `c` the step reads.
  const platform::ml::MLPredictionOptions& aimedAt(const MLMultiArray* h, const MLMultiArray* c) {
    const auto aim = [&](std::string_view name, const auto& buffers, const MLMultiArray* held) {
      const auto found = stepOptions.outputBackings.find(name);
      if (found != stepOptions.outputBackings.end()) {
        found->second = buffers[0].get() == held ? buffers[1] : buffers[0];
      }
    };
    aim("h_out", hBuffers, h);
    aim("c_out", cBuffers, c);
    return stepOptions;
  }

  // What a chunk commits: a copy of a state that sits in a step buffer, the state itself else.
  std::shared_ptr<MLMultiArray> committed(std::shared_ptr<MLMultiArray> state) const {
    for (const auto* buffers : {&hBuffers, &cBuffers}) {
      if (state && (state == (*buffers)[0] || state == (*buffers)[1])) {
        auto copy = MLMultiArray::create(state->shape(), MLMultiArrayDataType::float32);
        std::copy_n(state->data<float>(), state->count(), copy->data<float>());
        return copy;
      }
    }
    return state;
  }

  // A reusable float32 [1, width, 1], made again only for another width.
  static const std::shared_ptr<MLMultiArray>& column(std::shared_ptr<MLMultiArray>& array,
                                                     std::int64_t width) {
    if (!array || array->count() != width) {
      array = MLMultiArray::create({1, width, 1}, MLMultiArrayDataType::float32);
    }
    return array;
  }
};

struct StreamingNemotronAsrManager::Models {
  std::unique_ptr<NemotronMelExtractor> melExtractor;
  std::shared_ptr<const MLModel> encoder;
  std::shared_ptr<const MLModel> decoder;
  std::shared_ptr<const MLModel> joint;
  std::shared_ptr<const MLModel> decoderJoint;
  std::unique_ptr<Tokenizer> tokenizer;
  NemotronStepArrays step;
};

// Everything a chunk advances; copied, advanced and put back whole when the chunk succeeds.
struct StreamingNemotronAsrManager::StreamState {
  std::shared_ptr<MLMultiArray> cacheChannel;
  std::shared_ptr<MLMultiArray> cacheTime;
  std::shared_ptr<MLMultiArray> cacheLen;
  std::shared_ptr<MLMultiArray> melCache;
  std::shared_ptr<MLMultiArray> hState;
  std::shared_ptr<MLMultiArray> cState;
  std::int32_t lastToken = 1024;
};

StreamingNemotronAsrManager::StreamingNemotronAsrManager(
    std::optional<platform::ml::MLModelConfiguration> configuration, NemotronChunkSize chunkSize)
    : chunkSize_(chunkSize),
      configuration_(configuration ? std::move(*configuration) : nemotronDefaultConfiguration()),
      audioConverter_(std::make_unique<AudioConverter>(16000.0)) {}

StreamingNemotronAsrManager::~StreamingNemotronAsrManager() = default;

platform::ml::MLModelConfiguration StreamingNemotronAsrManager::configuration() const {
  const std::lock_guard lock(mutex_);
  return configuration_;
}

NemotronStreamingConfig StreamingNemotronAsrManager::config() const {
  const std::lock_guard lock(mutex_);
  return config_;
}

void StreamingNemotronAsrManager::setHasNeuralEngine(bool available) {
  const std::lock_guard lock(mutex_);
  hasNeuralEngine_ = available;
}

std::string StreamingNemotronAsrManager::displayName() const {
  const std::lock_guard lock(mutex_);
  return "Nemotron 0.6B (" + platform::text::integerText(config_.chunkMs) + "ms)";
}

void StreamingNemotronAsrManager::loadModels() { downloadAndLoadModels(); }

void StreamingNemotronAsrManager::loadModelsFromDirectory(const std::filesystem::path& folder) {
  const std::lock_guard lock(mutex_);
  loadModelsFromDirectoryLocked(folder);
}

void StreamingNemotronAsrManager::loadModelsFromDirectoryLocked(
    const std::filesystem::path& folder) {
  if (!hasNeuralEngine_) {
    throw ASRError::unsupportedPlatform(
        "Nemotron int8 streaming models require a Neural Engine, which this machine lacks.");
  }
  namespace names = ModelNames::NemotronStreaming;
  auto models = std::make_unique<Models>();
  models->encoder = MLModel::load(folder / names::encoderFile, configuration_);
  models->decoder = MLModel::load(folder / names::decoderFile, configuration_);
  models->joint = MLModel::load(folder / names::jointFile, configuration_);
  if (std::filesystem::exists(folder / names::decoderJointFile)) {
    models->decoderJoint = MLModel::load(folder / names::decoderJointFile, configuration_);
  }
  models->tokenizer = std::make_unique<Tokenizer>(folder / names::tokenizerFile);

  NemotronStreamingConfig config;
  if (std::filesystem::exists(folder / names::metadataFile)) {
    config = NemotronStreamingConfig::read(folder / names::metadataFile);
  } else {
    // Without metadata the encoder's declared inputs give the geometry; what they leave open
    // takes the 1120 ms model's values.
    config.chunkMelFrames = 112;
    config.chunkMs = 1120;
    config.totalMelFrames = 121;
    if (const auto mel = declaredInputShape(*models->encoder, "mel"); mel && mel->size() == 3) {
      config.melFeatures = (*mel)[1];
      config.totalMelFrames = (*mel)[2];
      config.chunkMelFrames = config.totalMelFrames - config.preEncodeCache;
      config.chunkMs = config.chunkMelFrames * 10;
    }
    if (const auto shape = declaredInputShape(*models->encoder, "cache_channel")) {
      config.cacheChannelShape = *shape;
    }
    if (const auto shape = declaredInputShape(*models->encoder, "cache_time")) {
      config.cacheTimeShape = *shape;
    }
  }
  if (config.chunkMelFrames < 1 || config.totalMelFrames < config.preEncodeCache ||
      config.preEncodeCache < 0 || config.melFeatures < 1 || config.blankIdx < 0 ||
      config.blankIdx > std::numeric_limits<std::int32_t>::max() || config.decoderLayers < 1 ||
      config.decoderHidden < 1) {
    throw ASRError::processingFailed("Invalid Nemotron model geometry in " + folder.string());
  }
  models->melExtractor = std::make_unique<NemotronMelExtractor>(config.melFeatures);
  models->step.prepare(models->decoderJoint ? *models->decoderJoint : *models->decoder,
                       {config.decoderLayers, 1, config.decoderHidden});

  models_ = std::move(models);
  config_ = std::move(config);
  resetStatesLocked();
  audioBuffer_.clear();
  logger_.info("Models loaded from " + folder.string());
}

void StreamingNemotronAsrManager::downloadAndLoadModels(
    const std::optional<std::filesystem::path>& modelsRoot,
    const std::optional<platform::ml::MLModelConfiguration>& configuration,
    const ProgressHandler& progress) {
  const std::lock_guard lock(mutex_);
  if (configuration) configuration_ = *configuration;
  const std::filesystem::path root =
      modelsRoot ? *modelsRoot
                 : MLModelConfigurationUtils::applicationSupportFolder() / "Corvane" / "Models";
  const Repo nemotronRepo = repo(chunkSize_);
  const std::filesystem::path folder = root / folderName(nemotronRepo);
  namespace names = ModelNames::NemotronStreaming;
  const std::set<std::string> required{
      std::string(names::encoderFile), std::string(names::decoderFile),
      std::string(names::jointFile), std::string(names::tokenizerFile)};
  DownloadUtils::prepareAndLoad(nemotronRepo, root, required, std::nullopt,
                                DownloadConfig::defaultConfig(), progress,
                                [&] { loadModelsFromDirectoryLocked(folder); });
}

void StreamingNemotronAsrManager::resetStatesLocked() {
  auto state = std::make_unique<StreamState>();
  auto caches = EncoderCacheManager::makeInitialCaches(config_.cacheChannelShape,
                                                       config_.cacheTimeShape, {1});
  state->cacheChannel = std::move(caches.channel);
  state->cacheTime = std::move(caches.time);
  state->cacheLen = std::move(caches.length);
  state->cacheLen->setValue(0, 1);
  state->hState = EncoderCacheManager::makeZeroArray(
      {config_.decoderLayers, 1, config_.decoderHidden}, MLMultiArrayDataType::float32);
  state->cState = EncoderCacheManager::makeZeroArray(
      {config_.decoderLayers, 1, config_.decoderHidden}, MLMultiArrayDataType::float32);
  state->lastToken = static_cast<std::int32_t>(config_.blankIdx);
  state_ = std::move(state);
}

void StreamingNemotronAsrManager::requireModels() const {
  if (!models_ || !models_->melExtractor || !models_->encoder || !models_->decoder ||
      !models_->joint) {
    throw ASRError::notInitialized();
  }
}

void StreamingNemotronAsrManager::appendAudio(const platform::audio::PcmBuffer& buffer) {
  const std::lock_guard lock(mutex_);
  StreamingAsrUtils::appendConverted(buffer, *audioConverter_, audioBuffer_);
}

void StreamingNemotronAsrManager::appendSamples(std::span<const float> samples) {
  const std::lock_guard lock(mutex_);
  audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end());
}

std::string StreamingNemotronAsrManager::processAudio(const platform::audio::PcmBuffer& buffer) {
  const std::lock_guard lock(mutex_);
  requireModels();
  StreamingAsrUtils::appendConverted(buffer, *audioConverter_, audioBuffer_);
  runChunkLoop();
  return "";
}

void StreamingNemotronAsrManager::processBufferedAudio() {
  const std::lock_guard lock(mutex_);
  requireModels();
  runChunkLoop();
}

void StreamingNemotronAsrManager::runChunkLoop() {
  const auto chunk = static_cast<std::size_t>(config_.chunkSamples());
  while (audioBuffer_.size() >= chunk) {
    decodeChunk(std::span<const float>(audioBuffer_).first(chunk));
    audioBuffer_.erase(audioBuffer_.begin(),
                       audioBuffer_.begin() + static_cast<std::ptrdiff_t>(chunk));
  }
}

std::string StreamingNemotronAsrManager::finish() {
  const std::lock_guard lock(mutex_);
  return finishLocked();
}

StreamingNemotronAsrManager::FinishedTranscript StreamingNemotronAsrManager::finishWithTimings() {
  // One lock for both, so the timings are those of this finish's text.
  const std::lock_guard lock(mutex_);
  std::string text = finishLocked();
  return FinishedTranscript{std::move(text), lastFinishTokenTimings_};
}

std::string StreamingNemotronAsrManager::finishLocked() {
  requireModels();
  if (!models_->tokenizer) throw ASRError::notInitialized();
  // Every whole chunk first, so audio appended without processing is decoded, not dropped.
  runChunkLoop();
  if (!audioBuffer_.empty()) {
    std::vector<float> padded(audioBuffer_);
    padded.resize(static_cast<std::size_t>(config_.chunkSamples()), 0.0f);
    decodeChunk(padded);
    audioBuffer_.clear();
  }
  std::string text = transcriptLocked();
  lastFinishTokenTimings_ = std::move(accumulatedTokenTimings_);
  accumulatedTokenTimings_.clear();
  accumulatedTokenIds_.clear();
  return text;
}

void StreamingNemotronAsrManager::decodeChunk(std::span<const float> samples) {
  if (!state_ || !state_->cacheChannel || !state_->cacheTime || !state_->cacheLen ||
      !state_->hState || !state_->cState) {
    throw ASRError::notInitialized();
  }
  const NemotronStreamingConfig& config = config_;
  StreamState next = *state_;

  const auto chunkMel = models_->melExtractor->extract(samples);
  const std::int64_t frames = chunkMel->shape()[2];
  auto mel = MLMultiArray::create({1, config.melFeatures, config.totalMelFrames},
                                  MLMultiArrayDataType::float32);
  if (next.melCache) {
    const std::int64_t cached = next.melCache->shape()[2];
    for (std::int64_t c = 0; c < config.melFeatures; ++c) {
      for (std::int64_t j = 0; j < cached; ++j) {
        const std::int64_t from[] = {0, c, j};
        const std::int64_t to[] = {0, c, j};
        mel->setValue(to, next.melCache->value(from));
      }
    }
  }
  const std::int64_t taken = std::min(config.totalMelFrames - config.preEncodeCache, frames);
  for (std::int64_t c = 0; c < config.melFeatures; ++c) {
    for (std::int64_t j = 0; j < taken; ++j) {
      const std::int64_t from[] = {0, c, j};
      const std::int64_t to[] = {0, c, config.preEncodeCache + j};
      mel->setValue(to, chunkMel->value(from));
    }
  }

  const platform::ml::MLDictionaryFeatureProvider encoderInput(
      std::map<std::string, std::shared_ptr<MLMultiArray>>{
          {"mel", mel},
          {"mel_length", int32Array({1}, config.totalMelFrames)},
          {"cache_channel", next.cacheChannel},
          {"cache_time", next.cacheTime},
          {"cache_len", next.cacheLen}});
  const auto encoderOutput = models_->encoder->prediction(encoderInput);
  const auto takeIfPresent = [&](std::string_view name, std::shared_ptr<MLMultiArray>& field) {
    const auto value = encoderOutput->featureValue(name);
    if (value && value->multiArrayValue()) field = value->multiArrayValue();
  };
  takeIfPresent("cache_channel_out", next.cacheChannel);
  takeIfPresent("cache_time_out", next.cacheTime);
  takeIfPresent("cache_len_out", next.cacheLen);
  const auto encoded =
      requiredOutput(*encoderOutput, "encoded", "Encoder failed to produce output");
  if (encoded->shape().size() != 3) {
    throw ASRError::processingFailed("Encoder output is not [1, D, T]");
  }
  // The chunk's own last mel columns, not the encoder input's, are the next chunk's context.
  const std::int64_t kept = std::min(frames, config.preEncodeCache);
  next.melCache =
      MLMultiArray::create({1, config.melFeatures, kept}, MLMultiArrayDataType::float32);
  for (std::int64_t c = 0; c < config.melFeatures; ++c) {
    for (std::int64_t j = 0; j < kept; ++j) {
      const std::int64_t from[] = {0, c, frames - kept + j};
      const std::int64_t to[] = {0, c, j};
      next.melCache->setValue(to, chunkMel->value(from));
    }
  }

  const std::int64_t width = encoded->shape()[1];
  const std::int64_t encoderFrames = encoded->shape()[2];
  // About a token a frame at most: the steps then never grow these.
  std::vector<int> chunkTokens;
  std::vector<TokenTiming> chunkTimings;
  chunkTokens.reserve(static_cast<std::size_t>(encoderFrames));
  chunkTimings.reserve(static_cast<std::size_t>(encoderFrames));
  NemotronStepArrays& arrays = models_->step;
  for (std::int64_t t = 0; t < encoderFrames; ++t) {
    const auto& frame = NemotronStepArrays::column(arrays.encoderFrame, width);
    for (std::int64_t i = 0; i < width; ++i) {
      const std::int64_t at[] = {0, i, t};
      frame->data<float>()[i] = static_cast<float>(encoded->value(at));
    }
    for (int emitted = 0; emitted < nemotronMaxTokensPerFrame; ++emitted) {
      arrays.token->data<std::int32_t>()[0] = next.lastToken;
      NemotronStepFeatures step{{"token", arrays.token},
                                {"token_length", arrays.tokenLength},
                                {"h_in", next.hState},
                                {"c_in", next.cState}};
      const auto& options = arrays.aimedAt(next.hState.get(), next.cState.get());
      std::shared_ptr<MLMultiArray> logits;
      std::shared_ptr<MLMultiArray> hOut;
      std::shared_ptr<MLMultiArray> cOut;
      if (models_->decoderJoint) {
        step.add("encoder", frame);
        const auto out = models_->decoderJoint->prediction(step, options);
        logits = requiredOutput(*out, "logits", "Fused decoder_joint failed");
        hOut = requiredOutput(*out, "h_out", "Fused decoder_joint failed");
        cOut = requiredOutput(*out, "c_out", "Fused decoder_joint failed");
      } else {
        const auto out = models_->decoder->prediction(step, options);
        const auto decoderOut = requiredOutput(*out, "decoder_out", "Decoder failed");
        hOut = requiredOutput(*out, "h_out", "Decoder failed");
        cOut = requiredOutput(*out, "c_out", "Decoder failed");
        if (decoderOut->shape().size() != 3) throw ASRError::processingFailed("Decoder failed");
        const std::int64_t hidden = decoderOut->shape()[1];
        const auto& projection = NemotronStepArrays::column(arrays.decoderColumn, hidden);
        for (std::int64_t i = 0; i < hidden; ++i) {
          const std::int64_t at[] = {0, i, 0};
          projection->data<float>()[i] = static_cast<float>(decoderOut->value(at));
        }
        const auto jointOut = models_->joint->prediction(
            NemotronStepFeatures{{"encoder", frame}, {"decoder", projection}});
        logits = requiredOutput(*jointOut, "logits", "Joint failed");
      }
      // The first largest logit, read by the array's own type and strides.
      std::int64_t best = 0;
      double bestValue = logits->count() > 0 ? logits->value(0) : 0;
      for (std::int64_t i = 1; i < logits->count(); ++i) {
        const double value = logits->value(i);
        if (value > bestValue) {
          bestValue = value;
          best = i;
        }
      }
      if (logits->count() == 0) throw ASRError::processingFailed("Joint failed");
      if (best == config.blankIdx) break;
      const int token = static_cast<int>(best);
      chunkTokens.push_back(token);
      TokenTiming timing;
      if (models_->tokenizer) {
        if (const auto piece = models_->tokenizer->idToToken().find(token);
            piece != models_->tokenizer->idToToken().end()) {
          timing.token = piece->second;
        }
      }
      timing.tokenId = token;
      timing.startTime = static_cast<double>(absoluteFrameBase_ + t) * nemotronFrameSeconds;
      timing.endTime = timing.startTime + nemotronFrameSeconds;
      timing.confidence = 1.0f;
      chunkTimings.push_back(std::move(timing));
      next.lastToken = token;
      next.hState = std::move(hOut);
      next.cState = std::move(cOut);
    }
  }

  // Nothing below fails: the chunk is committed whole.
  next.hState = arrays.committed(std::move(next.hState));
  next.cState = arrays.committed(std::move(next.cState));
  *state_ = std::move(next);
  accumulatedTokenIds_.insert(accumulatedTokenIds_.end(), chunkTokens.begin(), chunkTokens.end());
  accumulatedTokenTimings_.insert(accumulatedTokenTimings_.end(), chunkTimings.begin(),
                                  chunkTimings.end());
  absoluteFrameBase_ += encoderFrames;
  ++processedChunks_;
  if (!chunkTokens.empty() && partialCallback_ && models_->tokenizer) {
    partialCallback_(transcriptLocked());
  }
}

std::string StreamingNemotronAsrManager::transcriptLocked() const {
  if (!models_ || !models_->tokenizer) return "";
  return models_->tokenizer->decode(accumulatedTokenIds_);
}

void StreamingNemotronAsrManager::reset() {
  const std::lock_guard lock(mutex_);
  audioBuffer_.clear();
  accumulatedTokenIds_.clear();
  accumulatedTokenTimings_.clear();
  lastFinishTokenTimings_.clear();
  processedChunks_ = 0;
  absoluteFrameBase_ = 0;
  try {
    resetStatesLocked();
  } catch (const std::exception& error) {
    logger_.error(std::string("Failed to reset states: ") + error.what());
  }
}

void StreamingNemotronAsrManager::cleanup() {
  reset();
  const std::lock_guard lock(mutex_);
  models_.reset();
  state_.reset();
  logger_.info("StreamingNemotronAsrManager resources cleaned up");
}

void StreamingNemotronAsrManager::setPartialTranscriptCallback(PartialTranscriptCallback callback) {
  const std::lock_guard lock(mutex_);
  partialCallback_ = std::move(callback);
}

std::string StreamingNemotronAsrManager::partialTranscript() const {
  const std::lock_guard lock(mutex_);
  return transcriptLocked();
}

std::vector<TokenTiming> StreamingNemotronAsrManager::tokenTimings() const {
  const std::lock_guard lock(mutex_);
  return accumulatedTokenTimings_;
}

}  // namespace corvane
