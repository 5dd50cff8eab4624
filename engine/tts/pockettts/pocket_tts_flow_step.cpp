#include "engine/tts/pockettts/pocket_tts_flow_step.h"

#include <cmath>

#include "engine/tts/pockettts/pocket_tts_constants.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_layer_keys.h"
#include "engine/tts/pockettts/seeded_rng.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane::PocketTtsSynthesizer {

namespace {

using platform::ml::MLMultiArray;

constexpr std::uint32_t flowNoiseDrawBound = (1U << 24) + 1;

ArrayPointer flowOutputArray(const platform::ml::MLFeatureProvider& output,
                             const std::string& name) {
  auto value = output.featureValue(name);
  return value ? value->multiArrayValue() : nullptr;
}

}  // namespace

ArrayPointer makeRowArray(const MLMultiArray& array, std::int64_t count) {
  if (array.count() < count) {
    throw PocketTTSError::processingFailed(
        "model output holds " + platform::text::integerText(array.count()) + " values, expected " +
        platform::text::integerText(count));
  }
  auto row = makeZeroFloatArray({1, count});
  auto* values = row->data<float>();
  if (array.dataType() == platform::ml::MLMultiArrayDataType::float32 && array.isPacked()) {
    std::copy_n(array.data<float>(), count, values);
  } else {
    // A half-precision output is converted by value, not copied as raw bytes.
    for (std::int64_t index = 0; index < count; ++index) {
      values[index] = static_cast<float>(array.value(index));
    }
  }
  return row;
}

FlowLMStepResult runFlowLMStep(const ArrayPointer& sequence, const ArrayPointer& bosEmbedding,
                               KVCacheState& state, const platform::ml::MLModel& model,
                               const PocketTtsLayerKeys& keys) {
  checkKVCacheCapacity(currentKVCachePosition(state.positions), 1);
  if (!keys.transformerOut || !keys.eosLogit) {
    throw PocketTTSError::processingFailed(
        "flowlm_step layer keys missing transformer/eos outputs");
  }
  FeatureInputs inputs;
  inputs.insert_or_assign("sequence", platform::ml::MLFeatureValue(sequence));
  if (!keys.vCacheKeys) {
    inputs.insert_or_assign("bos_emb", platform::ml::MLFeatureValue(bosEmbedding));
  }
  addKVCacheInputs(inputs, state, static_cast<int>(keys.cacheKeys.size()));
  const auto output = model.prediction(platform::ml::MLDictionaryFeatureProvider(inputs));
  auto transformerOut = flowOutputArray(*output, *keys.transformerOut);
  if (!transformerOut) {
    throw PocketTTSError::processingFailed("Missing flowlm_step transformer output");
  }
  const auto eos = flowOutputArray(*output, *keys.eosLogit);
  if (!eos || eos->count() < 1) {
    throw PocketTTSError::processingFailed("Missing flowlm_step EOS logit");
  }
  const auto eosLogit = static_cast<float>(eos->value(0));
  updateKVCache(state, *output, keys, "flowlm_step");
  return {std::move(transformerOut), eosLogit};
}

std::uint32_t boundedDraw(SeededRNG& generator, std::uint32_t bound) {
  auto product = static_cast<std::uint64_t>(static_cast<std::uint32_t>(generator.next())) * bound;
  auto low = static_cast<std::uint32_t>(product);
  if (low < bound) {
    const std::uint32_t threshold = (0U - bound) % bound;
    while (low < threshold) {
      product = static_cast<std::uint64_t>(static_cast<std::uint32_t>(generator.next())) * bound;
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<std::uint32_t>(product >> 32);
}

std::vector<float> flowNoise(SeededRNG& generator, float temperature) {
  constexpr float unit = 1.0F / 16777216.0F;
  constexpr float smallestPositive = 1.401298e-45F;
  constexpr float twoPi = 6.2831850F;
  const float scale = std::sqrt(temperature);
  std::vector<float> noise(PocketTtsConstants::latentDim);
  for (auto& value : noise) {
    const auto k1 = boundedDraw(generator, flowNoiseDrawBound);
    const auto k2 = boundedDraw(generator, flowNoiseDrawBound);
    const float x1 = static_cast<float>(k1) * unit + smallestPositive;
    const float x2 = static_cast<float>(k2) * unit;
    value = std::cos(twoPi * x2) * std::sqrt(-2.0F * std::log(x1)) * scale;
  }
  return noise;
}

std::vector<float> runFlowDecoder(const MLMultiArray& transformerOut,
                                  const platform::ml::MLModel& model, SeededRNG& generator,
                                  float temperature) {
  const auto noise = flowNoise(generator, temperature);
  auto latentInit = makeZeroFloatArray({1, PocketTtsConstants::latentDim});
  std::copy(noise.begin(), noise.end(), latentInit->data<float>());
  const platform::ml::MLDictionaryFeatureProvider inputs(std::map<std::string, ArrayPointer>{
      {"transformer_out", makeRowArray(transformerOut, PocketTtsConstants::transformerDim)},
      {"latent_init", latentInit}});
  const auto output = model.prediction(inputs);
  const auto names = output->featureNames();
  const std::string name =
      names.contains("latent_final") ? "latent_final" : (names.empty() ? "" : *names.begin());
  const auto latent = flowOutputArray(*output, name);
  if (!latent) {
    throw PocketTTSError::processingFailed("Missing fused flow decoder latent_final output");
  }
  const auto row = makeRowArray(*latent, PocketTtsConstants::latentDim);
  return {row->data<float>(), row->data<float>() + PocketTtsConstants::latentDim};
}

}  // namespace corvane::PocketTtsSynthesizer
