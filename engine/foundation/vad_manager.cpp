#include "engine/foundation/vad_manager.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <exception>
#include <map>
#include <string>
#include <utility>

#include "engine/foundation/audio_converter.h"
#include "engine/foundation/speech_segmenter.h"
#include "engine/foundation/vad_error.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"

namespace corvane {

namespace {

using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureType;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// Made once: a key string built per chunk would cost an allocation each time.
const std::string kAudioInputKey = "vad_audio_input";
const std::string kHiddenStateKey = "vad_hidden_state";
const std::string kCellStateKey = "vad_cell_state";

constexpr std::array<std::int64_t, 2> kAudioShape{1, VadManager::modelInputSize};
constexpr std::array<std::int64_t, 2> kStateShape{1, VadManager::stateSize};

struct OutputName {
  const char* name;
  const char* missingLog;
  const char* missingError;
};

constexpr OutputName kProbabilityOutput{"vad_output", "No vad output found", "No VAD output"};
constexpr OutputName kHiddenOutput{"new_hidden_state", "No new hidden state output found",
                                   "No new hidden state output"};
constexpr OutputName kCellOutput{"new_cell_state", "No new cell state output found",
                                 "No new cell state output"};

std::string lowerCased(std::string_view text) {
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

// The output of exactly this name; failing that, the first output whose name contains it
// (ignoring case), when that one is an array. Models converted by other tools rename outputs.
std::shared_ptr<MLMultiArray> findOutput(const MLFeatureProvider& outputs, std::string_view name) {
  if (auto value = outputs.featureValue(name);
      value && value->type() == MLFeatureType::multiArray) {
    return value->multiArrayValue();
  }
  const std::string wanted = lowerCased(name);
  for (const std::string& featureName : outputs.featureNames()) {
    if (lowerCased(featureName).find(wanted) != std::string::npos) {
      auto value = outputs.featureValue(featureName);
      if (value && value->type() == MLFeatureType::multiArray) {
        return value->multiArrayValue();
      }
      return nullptr;
    }
  }
  return nullptr;
}

// Writes `values` from position `offset` on; the caller has checked the room.
void writeValues(MLMultiArray& array, std::int64_t offset, std::span<const float> values) {
  if (array.isPacked() && array.dataType() == MLMultiArrayDataType::float32) {
    std::ranges::copy(values, array.data<float>() + offset);
    return;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    array.setValue(offset + static_cast<std::int64_t>(i), values[i]);
  }
}

void fillValues(MLMultiArray& array, std::int64_t from, std::int64_t to, float value) {
  if (array.isPacked() && array.dataType() == MLMultiArrayDataType::float32) {
    std::fill(array.data<float>() + from, array.data<float>() + to, value);
    return;
  }
  for (std::int64_t i = from; i < to; ++i) {
    array.setValue(i, value);
  }
}

template <std::size_t N>
void readValues(const MLMultiArray& array, std::int64_t offset, std::array<float, N>& into) {
  if (array.isPacked() && array.dataType() == MLMultiArrayDataType::float32) {
    std::copy_n(array.data<float>() + offset, N, into.begin());
    return;
  }
  for (std::size_t i = 0; i < N; ++i) {
    into[i] = static_cast<float>(array.value(offset + static_cast<std::int64_t>(i)));
  }
}

// The first 128 values of a state output, which must hold that many.
void readState(const MLMultiArray& output, const OutputName& name,
               std::array<float, VadState::stateSize>& into) {
  if (output.count() < VadState::stateSize) {
    throw VadError::modelProcessingFailed(std::string(name.name) + " holds " +
                                          std::to_string(output.count()) + " values, not " +
                                          std::to_string(VadState::stateSize));
  }
  readValues(output, 0, into);
}

}  // namespace

VadManager::VadManager(VadConfig config)
    : logger_("VadManager"), config_(config), audioConverter_(std::make_unique<AudioConverter>()) {}

VadManager::VadManager(VadConfig config, std::shared_ptr<platform::ml::MLModel> vadModel)
    : VadManager(config) {
  vadModel_ = std::move(vadModel);
  logger_.info("VAD initialized with provided model");
}

VadManager::~VadManager() = default;

bool VadManager::isAvailable() const {
  std::lock_guard lock(mutex_);
  return vadModel_ != nullptr;
}

VadResult VadManager::processChunk(std::span<const float> chunk,
                                   const std::optional<VadState>& inputState) {
  std::lock_guard lock(mutex_);
  return processChunkLocked(chunk, inputState.value_or(VadState{}));
}

std::vector<VadResult> VadManager::process(std::span<const float> samples) {
  std::lock_guard lock(mutex_);
  return processLocked(samples);
}

std::vector<VadResult> VadManager::process(const std::filesystem::path& audioFile) {
  std::lock_guard lock(mutex_);
  return processLocked(audioConverter_->resampleAudioFile(audioFile));
}

std::vector<VadResult> VadManager::process(const platform::audio::PcmBuffer& buffer) {
  std::lock_guard lock(mutex_);
  return processLocked(audioConverter_->resampleBuffer(buffer));
}

VadStreamResult VadManager::processStreamingChunk(std::span<const float> chunk,
                                                  const VadStreamState& state,
                                                  const VadSegmentationConfig& config,
                                                  bool returnSeconds, int timeResolution) {
  config.validate();
  std::lock_guard lock(mutex_);
  const VadResult scored = processChunkLocked(chunk, state.modelState);
  return advanceVadStream(state, scored.probability, static_cast<std::int64_t>(chunk.size()),
                          scored.outputState, config.effectiveThresholds(config_.defaultThreshold),
                          config, returnSeconds, timeResolution);
}

std::vector<VadSegment> VadManager::segmentSpeech(std::span<const float> samples,
                                                  const VadSegmentationConfig& config) {
  std::lock_guard lock(mutex_);
  return segmentSpeechLocked(samples, config);
}

std::vector<std::vector<float>> VadManager::segmentSpeechAudio(
    std::span<const float> samples, const VadSegmentationConfig& config) {
  std::lock_guard lock(mutex_);
  const auto length = static_cast<std::int64_t>(samples.size());
  std::vector<std::vector<float>> pieces;
  for (const VadSegment& segment : segmentSpeechLocked(samples, config)) {
    const std::int64_t a = std::clamp<std::int64_t>(segment.startSample(sampleRate), 0, length);
    const std::int64_t b = std::clamp<std::int64_t>(segment.endSample(sampleRate), a, length);
    pieces.emplace_back(samples.begin() + a, samples.begin() + b);
  }
  return pieces;
}

std::vector<VadSegment> VadManager::segmentSpeechLocked(std::span<const float> samples,
                                                        const VadSegmentationConfig& config) {
  config.validate();
  const std::vector<VadResult> results = processLocked(samples);
  std::vector<float> probabilities;
  probabilities.reserve(results.size());
  for (const VadResult& result : results) {
    probabilities.push_back(result.probability);
  }
  const auto length = static_cast<std::int64_t>(samples.size());
  std::vector<VadSegment> segments;
  for (const SpeechSegment& range : segmentSpeechProbabilities(
           probabilities, length, config, config.effectiveThresholds(config_.defaultThreshold))) {
    const std::int64_t s = std::clamp<std::int64_t>(range.start, 0, length);
    const std::int64_t e = std::clamp<std::int64_t>(range.end, s, length);
    segments.push_back({static_cast<double>(s) / sampleRate, static_cast<double>(e) / sampleRate});
  }
  return segments;
}

std::vector<VadResult> VadManager::processLocked(std::span<const float> samples) {
  std::vector<VadResult> results;
  results.reserve((samples.size() + chunkSize - 1) / chunkSize);
  VadState state;
  for (std::size_t offset = 0; offset < samples.size(); offset += chunkSize) {
    const std::size_t count = std::min<std::size_t>(chunkSize, samples.size() - offset);
    results.push_back(processChunkLocked(samples.subspan(offset, count), state));
    state = results.back().outputState;
  }
  return results;
}

VadResult VadManager::processChunkLocked(std::span<const float> chunk, const VadState& state) {
  if (!vadModel_) {
    throw VadError::notInitialized();
  }
  const auto start = std::chrono::steady_clock::now();
  VadResult result;
  result.outputState = state;
  try {
    std::size_t offset = 0;
    do {
      const std::size_t count = std::min<std::size_t>(chunkSize, chunk.size() - offset);
      const float probability = modelStep(chunk.subspan(offset, count), result.outputState);
      result.probability = offset == 0 ? probability : std::max(result.probability, probability);
      offset += chunkSize;
    } while (offset < chunk.size());
  } catch (const std::exception& error) {
    logger_.error(std::string("Model processing failed: ") + error.what());
    throw VadError::modelProcessingFailed(error.what());
  }
  result.isVoiceActive = result.probability >= config_.defaultThreshold;
  result.processingTime =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

void VadManager::prepareInputs() {
  if (inputs_) {
    return;
  }
  audioInput_ =
      memoryOptimizer_.getPooledBuffer(kAudioInputKey, kAudioShape, MLMultiArrayDataType::float32);
  hiddenInput_ =
      memoryOptimizer_.getPooledBuffer(kHiddenStateKey, kStateShape, MLMultiArrayDataType::float32);
  cellInput_ =
      memoryOptimizer_.getPooledBuffer(kCellStateKey, kStateShape, MLMultiArrayDataType::float32);
  // The provider hands the arrays' current contents to every prediction.
  inputs_ = std::make_unique<platform::ml::MLDictionaryFeatureProvider>(
      std::map<std::string, std::shared_ptr<MLMultiArray>>{{"audio_input", audioInput_},
                                                           {"hidden_state", hiddenInput_},
                                                           {"cell_state", cellInput_}});
}

float VadManager::modelStep(std::span<const float> piece, VadState& state) {
  prepareInputs();
  MLMultiArray& audio = *audioInput_;
  writeValues(audio, 0, state.context);
  writeValues(audio, contextSize, piece);
  // A short piece goes on as its last sample held, so it does not end in a sudden step.
  fillValues(audio, contextSize + static_cast<std::int64_t>(piece.size()), modelInputSize,
             piece.empty() ? 0.0f : piece.back());
  writeValues(*hiddenInput_, 0, state.hiddenState);
  writeValues(*cellInput_, 0, state.cellState);

  const auto outputs = vadModel_->prediction(*inputs_, outputOptions_);
  std::array<std::shared_ptr<MLMultiArray>, 3> found;
  const std::array<const OutputName*, 3> names{&kProbabilityOutput, &kHiddenOutput, &kCellOutput};
  for (std::size_t i = 0; i < names.size(); ++i) {
    found[i] = findOutput(*outputs, names[i]->name);
    if (!found[i] || found[i]->count() == 0) {
      logger_.error(names[i]->missingLog);
      throw VadError::modelProcessingFailed(names[i]->missingError);
    }
  }
  const auto probability = static_cast<float>(found[0]->value(0));
  readState(*found[1], kHiddenOutput, state.hiddenState);
  readState(*found[2], kCellOutput, state.cellState);
  readValues(audio, modelInputSize - contextSize, state.context);

  if (outputOptions_.outputBackings.empty()) {
    // From now on the model writes into arrays of these very shapes, so a chunk makes none.
    for (const auto& name : {kProbabilityOutput.name, kHiddenOutput.name, kCellOutput.name}) {
      if (auto value = outputs->featureValue(name); value && value->multiArrayValue()) {
        const auto& array = value->multiArrayValue();
        outputOptions_.outputBackings[name] =
            MLMultiArray::create(array->shape(), array->dataType());
      }
    }
  }
  return probability;
}

}  // namespace corvane
