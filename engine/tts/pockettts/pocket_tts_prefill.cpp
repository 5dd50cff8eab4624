#include "engine/tts/pockettts/pocket_tts_prefill.h"

#include <algorithm>

#include "engine/foundation/app_logger.h"
#include "engine/tts/pockettts/pocket_tts_constants.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_layer_keys.h"
#include "engine/tts/pockettts/pocket_tts_synthesizer_logger.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane::PocketTtsSynthesizer {

namespace {

constexpr std::size_t conditioningWidth = PocketTtsConstants::conditioningDim;

void runCondStep(std::span<const float> values, std::size_t offset, KVCacheState& state,
                 const platform::ml::MLModel& model, const PocketTtsLayerKeys& keys) {
  auto conditioning = makeEmbeddingArray(values, offset, conditioningWidth);
  checkKVCacheCapacity(currentKVCachePosition(state.positions), 1);
  FeatureInputs inputs;
  inputs.insert_or_assign("conditioning", platform::ml::MLFeatureValue(conditioning));
  addKVCacheInputs(inputs, state, static_cast<int>(keys.cacheKeys.size()));
  const auto output = model.prediction(platform::ml::MLDictionaryFeatureProvider(inputs));
  updateKVCache(state, *output, keys, "cond_step");
}

}  // namespace

ArrayPointer makeEmbeddingArray(std::span<const float> values, std::size_t offset,
                                std::size_t count) {
  if (offset > values.size() || values.size() - offset < count) {
    throw PocketTTSError::processingFailed(
        "conditioning holds " +
        platform::text::integerText(static_cast<std::int64_t>(values.size())) + " values, needed " +
        platform::text::integerText(static_cast<std::int64_t>(offset + count)));
  }
  auto array = makeZeroFloatArray({1, 1, static_cast<std::int64_t>(count)});
  std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(offset), count, array->data<float>());
  return array;
}

void runCondPrefill(std::span<const float> values, std::int64_t count, KVCacheState& state,
                    const platform::ml::MLModel& model, const PocketTtsLayerKeys& keys) {
  if (count < 1) return;
  checkKVCacheCapacity(currentKVCachePosition(state.positions), count);
  constexpr std::int64_t window = PocketTtsConstants::prefillChunkSize;
  std::int64_t done = 0;
  std::int64_t chunk = std::min(count, window);
  while (true) {
    auto conditioning =
        makeZeroFloatArray({1, window, static_cast<std::int64_t>(conditioningWidth)});
    const auto start = static_cast<std::size_t>(done) * conditioningWidth;
    if (start < values.size()) {
      const auto available = values.size() - start;
      std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(start),
                  std::min(static_cast<std::size_t>(chunk) * conditioningWidth, available),
                  conditioning->data<float>());
    }
    FeatureInputs inputs;
    inputs.insert_or_assign("conditioning", platform::ml::MLFeatureValue(conditioning));
    inputs.insert_or_assign(
        "valid_len",
        platform::ml::MLFeatureValue(platform::ml::MLMultiArray::create(
            {1}, platform::ml::MLMultiArrayDataType::float32, static_cast<double>(chunk))));
    addKVCacheInputs(inputs, state, static_cast<int>(keys.cacheKeys.size()));
    const auto output = model.prediction(platform::ml::MLDictionaryFeatureProvider(inputs));
    updateKVCache(state, *output, keys, "cond_prefill");
    done += chunk;
    if (done >= count) break;
    chunk = std::min(count - done, window);
  }
}

void conditionOnText(const std::vector<std::vector<float>>& textEmbeddings, KVCacheState& state,
                     const PrefillModels& models) {
  const bool prefillAvailable =
      models.useCondPrefill && models.condPrefill != nullptr && models.condPrefillKeys != nullptr;
  if (prefillAvailable && !textEmbeddings.empty()) {
    std::vector<float> values;
    values.reserve(textEmbeddings.size() * conditioningWidth);
    for (const auto& embedding : textEmbeddings) {
      values.insert(values.end(), embedding.begin(), embedding.end());
    }
    runCondPrefill(values, static_cast<std::int64_t>(textEmbeddings.size()), state,
                   *models.condPrefill, *models.condPrefillKeys);
  } else {
    for (const auto& embedding : textEmbeddings) {
      runCondStep(embedding, 0, state, models.condStep, models.condStepKeys);
    }
  }
}

KVCacheState prefillKVCache(const PocketTtsVoiceData& voice,
                            const std::vector<std::vector<float>>& textEmbeddings,
                            const std::optional<std::vector<float>>& bosBeforeVoice,
                            const PrefillModels& models) {
  const auto& stepKeys = models.condStepKeys;
  const int layers = static_cast<int>(stepKeys.cacheKeys.size());
  const bool split = stepKeys.vCacheKeys.has_value();
  const bool prefillAvailable =
      models.useCondPrefill && models.condPrefill != nullptr && models.condPrefillKeys != nullptr;
  KVCacheState state;
  if (voice.cacheSnapshot) {
    state = kvCacheStateFromSnapshot(voice.cacheSnapshot->layers, voice.cacheSnapshot->cacheSeqLen,
                                     layers, split);
  } else {
    state = emptyKVCacheState(layers, split);
    if (voice.promptLength >= 1) {
      if (!bosBeforeVoice) {
        throw PocketTTSError::processingFailed(
            "PocketTTS v1 cloned-voice prefill requires bos_before_voice constant. Re-download "
            "the language pack to get constants_bin/bos_before_voice.bin (added in the Corvane "
            "#592 fix).");
      }
      if (bosBeforeVoice->size() != conditioningWidth) {
        throw PocketTTSError::processingFailed(
            "bos_before_voice has " +
            platform::text::integerText(static_cast<std::int64_t>(bosBeforeVoice->size())) +
            " floats, expected " +
            platform::text::integerText(PocketTtsConstants::conditioningDim));
      }
      const auto promptValues = static_cast<std::size_t>(voice.promptLength) * conditioningWidth;
      // A prompt shorter than its length claims is malformed; reading on would pass its end.
      if (voice.audioPrompt.size() < promptValues) {
        throw PocketTTSError::processingFailed(
            "voice prompt holds " +
            platform::text::integerText(static_cast<std::int64_t>(voice.audioPrompt.size())) +
            " values, expected " +
            platform::text::integerText(static_cast<std::int64_t>(promptValues)));
      }
      if (prefillAvailable) {
        std::vector<float> values;
        values.reserve(conditioningWidth + promptValues);
        values.insert(values.end(), bosBeforeVoice->begin(), bosBeforeVoice->end());
        values.insert(values.end(), voice.audioPrompt.begin(),
                      voice.audioPrompt.begin() + static_cast<std::ptrdiff_t>(promptValues));
        runCondPrefill(values, voice.promptLength + 1, state, *models.condPrefill,
                       *models.condPrefillKeys);
      } else {
        runCondStep(*bosBeforeVoice, 0, state, models.condStep, stepKeys);
        for (std::int64_t frame = 0; frame < voice.promptLength; ++frame) {
          runCondStep(voice.audioPrompt, static_cast<std::size_t>(frame) * conditioningWidth, state,
                      models.condStep, stepKeys);
        }
      }
    }
  }
  conditionOnText(textEmbeddings, state, models);
  const double position = state.positions.empty() ? 0.0 : state.positions.front()->value(0);
  synthesizerLogger().info("KV cache prefilled to position " +
                           platform::text::integerText(static_cast<std::int64_t>(position)));
  return state;
}

}  // namespace corvane::PocketTtsSynthesizer
