#include "engine/tts/pockettts/pocket_tts_state_engine.h"

#include <algorithm>
#include <cstring>

#include "engine/tts/pockettts/pocket_tts_constants.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_kv_cache.h"
#include "platform/ml/float16.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/ml_state.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr std::int64_t stateBufferElements =
    std::int64_t{PocketTtsConstants::kvCacheCapacity} * PocketTtsConstants::transformerDim;

std::string stateErrorText(const PocketTtsStateEngine::StateError::Case& value) {
  using Error = PocketTtsStateEngine::StateError;
  if (const auto* mismatch = std::get_if<Error::StateBufferMismatch>(&value)) {
    return "state buffer " + mismatch->name + " holds " +
           platform::text::integerText(mismatch->actual) + " elements, expected " +
           platform::text::integerText(mismatch->expected);
  }
  if (const auto* layout = std::get_if<Error::UnsupportedStateLayout>(&value)) {
    return "state buffer " + layout->name + " is not 16-bit float";
  }
  return "missing output " + std::get<Error::MissingOutput>(value).name;
}

std::shared_ptr<MLMultiArray> stateInputArray(std::vector<std::int64_t> shape,
                                              const std::vector<float>& values,
                                              std::size_t offset = 0) {
  auto array = PocketTtsSynthesizer::makeZeroFloatArray(std::move(shape));
  const auto room = static_cast<std::size_t>(array->count());
  const std::size_t available = values.size() > offset ? values.size() - offset : 0;
  std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(std::min(offset, values.size())),
              std::min(room, available), array->data<float>());
  return array;
}

std::shared_ptr<MLMultiArray> stateOutputArray(const platform::ml::MLFeatureProvider& output,
                                               const std::string& name) {
  auto value = output.featureValue(name);
  return value ? value->multiArrayValue() : nullptr;
}

}  // namespace

PocketTtsStateEngine::StateError::StateError(Case caseValue)
    : std::runtime_error("PocketTTS state engine: " + stateErrorText(caseValue)),
      value(std::move(caseValue)) {}

PocketTtsStateEngine::PocketTtsStateEngine(PocketTtsStateModels models, int layers)
    : models_(std::move(models)), mlState_(models_.generate->makeState()), layers_(layers) {}

float PocketTtsStateEngine::position() const {
  const std::lock_guard lock(mutex_);
  return position_;
}

void PocketTtsStateEngine::writeBuffer(const std::string& name,
                                       const std::vector<std::uint16_t>& bits) {
  mlState_->withMultiArray(name, [&](MLMultiArray& buffer) {
    if (buffer.dataType() != MLMultiArrayDataType::float16) {
      throw StateError(StateError::UnsupportedStateLayout{name});
    }
    if (buffer.count() != static_cast<std::int64_t>(bits.size())) {
      throw StateError(StateError::StateBufferMismatch{name, static_cast<std::int64_t>(bits.size()),
                                                       buffer.count()});
    }
    auto* data = buffer.data<std::uint16_t>();
    if (buffer.isPacked()) {
      std::memcpy(data, bits.data(), bits.size() * sizeof(std::uint16_t));
      return;
    }
    for (std::int64_t index = 0; index < buffer.count(); ++index) {
      data[buffer.memoryOffset(index)] = bits[static_cast<std::size_t>(index)];
    }
  });
}

std::vector<std::uint16_t> PocketTtsStateEngine::readBuffer(const std::string& name) {
  return mlState_->withMultiArray(name, [&](MLMultiArray& buffer) {
    if (buffer.dataType() != MLMultiArrayDataType::float16) {
      throw StateError(StateError::UnsupportedStateLayout{name});
    }
    std::vector<std::uint16_t> bits(static_cast<std::size_t>(buffer.count()));
    const auto* data = buffer.data<std::uint16_t>();
    if (buffer.isPacked()) {
      std::memcpy(bits.data(), data, bits.size() * sizeof(std::uint16_t));
    } else {
      for (std::int64_t index = 0; index < buffer.count(); ++index) {
        bits[static_cast<std::size_t>(index)] = data[buffer.memoryOffset(index)];
      }
    }
    return bits;
  });
}

void PocketTtsStateEngine::reset() {
  const std::lock_guard lock(mutex_);
  const std::vector<std::uint16_t> zeros(static_cast<std::size_t>(stateBufferElements), 0);
  for (int layer = 0; layer < layers_; ++layer) {
    const std::string index = platform::text::integerText(layer);
    writeBuffer("k_cache" + index, zeros);
    writeBuffer("v_cache" + index, zeros);
  }
  position_ = 0;
}

PocketTtsStateEngine::Fp16Snapshot PocketTtsStateEngine::snapshot() {
  const std::lock_guard lock(mutex_);
  Fp16Snapshot result;
  for (int layer = 0; layer < layers_; ++layer) {
    const std::string index = platform::text::integerText(layer);
    result.kBuffers.push_back(readBuffer("k_cache" + index));
    result.vBuffers.push_back(readBuffer("v_cache" + index));
  }
  result.position = position_;
  return result;
}

void PocketTtsStateEngine::restore(const Fp16Snapshot& snapshot) {
  const std::lock_guard lock(mutex_);
  const auto layers = static_cast<std::size_t>(layers_);
  // The engine never makes such a snapshot; reading past its lists would be the alternative.
  if (snapshot.kBuffers.size() < layers || snapshot.vBuffers.size() < layers) {
    throw PocketTTSError::processingFailed(
        "state snapshot has " +
        platform::text::integerText(static_cast<std::int64_t>(
            std::min(snapshot.kBuffers.size(), snapshot.vBuffers.size()))) +
        " layers, expected " + platform::text::integerText(layers_));
  }
  for (std::size_t layer = 0; layer < layers; ++layer) {
    const std::string index = platform::text::integerText(static_cast<std::int64_t>(layer));
    writeBuffer("k_cache" + index, snapshot.kBuffers[layer]);
    writeBuffer("v_cache" + index, snapshot.vBuffers[layer]);
  }
  position_ = snapshot.position;
}

void PocketTtsStateEngine::prefill(const std::vector<float>& conditioning, std::int64_t count) {
  const std::lock_guard lock(mutex_);
  if (count < 1) return;
  PocketTtsSynthesizer::checkKVCacheCapacity(static_cast<std::int64_t>(position_), count);
  constexpr std::int64_t window = PocketTtsConstants::prefillChunkSize;
  constexpr std::int64_t width = PocketTtsConstants::conditioningDim;
  for (std::int64_t offset = 0; offset < count;) {
    const std::int64_t length = std::min(count - offset, window);
    // Only this window's vectors: the rest of the [1, 256, 1024] input stays zero.
    auto input = PocketTtsSynthesizer::makeZeroFloatArray({1, window, width});
    const auto start = static_cast<std::size_t>(offset * width);
    const std::size_t wanted = static_cast<std::size_t>(length * width);
    if (start < conditioning.size()) {
      std::copy_n(conditioning.begin() + static_cast<std::ptrdiff_t>(start),
                  std::min(wanted, conditioning.size() - start), input->data<float>());
    }
    const platform::ml::MLDictionaryFeatureProvider inputs(
        std::map<std::string, std::shared_ptr<MLMultiArray>>{
            {"conditioning", input},
            {"valid_len",
             MLMultiArray::create({1}, MLMultiArrayDataType::float32, static_cast<double>(length))},
            {"position", MLMultiArray::create({1}, MLMultiArrayDataType::float32, position_)}});
    const auto output = models_.prefill->prediction(inputs, *mlState_);
    const auto newPosition = stateOutputArray(*output, "new_position");
    position_ = newPosition && newPosition->count() > 0 ? static_cast<float>(newPosition->value(0))
                                                        : position_ + static_cast<float>(length);
    offset += length;
  }
}

PocketTtsStateEngine::GenerateResult PocketTtsStateEngine::generate(
    const std::vector<float>& sequence, const std::vector<float>& latentInit) {
  const std::lock_guard lock(mutex_);
  PocketTtsSynthesizer::checkKVCacheCapacity(static_cast<std::int64_t>(position_), 1);
  constexpr std::int64_t latentDim = PocketTtsConstants::latentDim;
  const platform::ml::MLDictionaryFeatureProvider inputs(
      std::map<std::string, std::shared_ptr<MLMultiArray>>{
          {"sequence", stateInputArray({1, 1, latentDim}, sequence)},
          {"latent_init", stateInputArray({1, latentDim}, latentInit)},
          {"position", MLMultiArray::create({1}, MLMultiArrayDataType::float32, position_)}});
  const auto output = models_.generate->prediction(inputs, *mlState_);
  const auto latent = stateOutputArray(*output, "latent_final");
  if (!latent) throw StateError(StateError::MissingOutput{"latent_final"});
  const auto eos = stateOutputArray(*output, "is_eos");
  if (!eos) throw StateError(StateError::MissingOutput{"is_eos"});
  // Short outputs would be read past their end.
  if (latent->count() < latentDim) {
    throw PocketTTSError::processingFailed(
        "generate output latent_final holds " + platform::text::integerText(latent->count()) +
        " values, expected " + platform::text::integerText(latentDim));
  }
  if (eos->count() < 1) throw PocketTTSError::processingFailed("generate output is_eos is empty");
  position_ += 1;
  GenerateResult result;
  result.latent.resize(latentDim);
  // Read by declared type: a half-precision model output is converted, not reinterpreted.
  for (std::int64_t index = 0; index < latentDim; ++index) {
    result.latent[static_cast<std::size_t>(index)] = static_cast<float>(latent->value(index));
  }
  result.eosLogit = static_cast<float>(eos->value(0));
  return result;
}

PocketTtsStateEngine::Fp16Snapshot PocketTtsStateEngine::makeFp16Snapshot(
    const std::vector<PocketTtsVoiceCacheSnapshot::LayerCache>& layers, std::int64_t cacheSeqLen,
    int modelLayers) {
  if (layers.size() != static_cast<std::size_t>(modelLayers)) {
    throw PocketTTSError::processingFailed(
        "voice snapshot layer count " +
        platform::text::integerText(static_cast<std::int64_t>(layers.size())) +
        " != model layer count " + platform::text::integerText(modelLayers));
  }
  constexpr std::int64_t capacity = PocketTtsConstants::kvCacheCapacity;
  if (cacheSeqLen > capacity || cacheSeqLen < 0) {
    throw PocketTTSError::processingFailed(
        "voice snapshot seqLen " + platform::text::integerText(cacheSeqLen) + " exceeds capacity " +
        platform::text::integerText(capacity));
  }
  const auto half = static_cast<std::size_t>(cacheSeqLen * PocketTtsConstants::transformerDim);
  Fp16Snapshot snapshot;
  for (std::size_t layer = 0; layer < layers.size(); ++layer) {
    const auto& cache = layers[layer].cache;
    if (cache.size() != 2 * half) {
      throw PocketTTSError::processingFailed(
          "voice snapshot layer " + platform::text::integerText(static_cast<std::int64_t>(layer)) +
          " has " + platform::text::integerText(static_cast<std::int64_t>(cache.size())) +
          " floats, expected " + platform::text::integerText(static_cast<std::int64_t>(2 * half)));
    }
    std::vector<std::uint16_t> keys(static_cast<std::size_t>(stateBufferElements), 0);
    std::vector<std::uint16_t> values(static_cast<std::size_t>(stateBufferElements), 0);
    platform::ml::convertFloat32ToFloat16(std::span(cache.data(), half),
                                          std::span(keys.data(), half));
    platform::ml::convertFloat32ToFloat16(std::span(cache.data() + half, half),
                                          std::span(values.data(), half));
    snapshot.kBuffers.push_back(std::move(keys));
    snapshot.vBuffers.push_back(std::move(values));
  }
  snapshot.position = layers.empty() ? 0.0F : static_cast<float>(layers.front().offset);
  return snapshot;
}

}  // namespace corvane
