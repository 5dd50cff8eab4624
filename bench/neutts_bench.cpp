// The NeuTTS-2E engine's own work around its models, each beside a bare pass over the same data
// measured in the same run: the prefill caches into the decode state (56 tensors of 1,048,576
// values to half precision) against one bulk conversion of as many values, and one decode step
// with a model that answers at once (inputs, prediction, logits read back, top-k draw) against
// one expf pass over the logits.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/tts/neutts/neutts_constants.h"
#include "engine/tts/neutts/neutts_model_arrays.h"
#include "engine/tts/neutts/neutts_sampling.h"
#include "platform/dsp/vector_ops.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_feature_value.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/ml_state.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr std::int64_t kLayers = corvane::NeuTtsConstants::layerCount;
constexpr std::int64_t kBlock = corvane::NeuTtsConstants::layerCacheValues;
// Logits per step: the text vocabulary and the 65,536 speech codes, about as many as the
// language model has.
constexpr std::int64_t kVocabulary = 217000;

platform::ml::MLFeatureDescription halfState(const std::string& name,
                                             std::vector<std::int64_t> shape) {
  platform::ml::MLFeatureDescription description;
  description.name = name;
  description.type = platform::ml::MLFeatureType::state;
  description.stateConstraint =
      platform::ml::MLStateConstraint{std::move(shape), MLMultiArrayDataType::float16};
  return description;
}

void BM_LoadKvCacheIntoTheDecodeState(benchmark::State& state) {
  std::vector<platform::ml::MLFeatureDescription> descriptions;
  for (const char* kind : {"kv_k_", "kv_v_"}) {
    for (int layer = 0; layer < kLayers; ++layer) {
      descriptions.push_back(halfState(kind + std::to_string(layer), {1, 4, 2048, 128}));
    }
  }
  const auto decodeState = platform::ml::MLState::create(descriptions);
  const auto keys = MLMultiArray::create({kLayers, kBlock}, MLMultiArrayDataType::float32, 0.25);
  const auto values = MLMultiArray::create({kLayers, kBlock}, MLMultiArrayDataType::float32, -0.5);
  for (auto _ : state) {
    corvane::loadKvCache(*decodeState, *keys, *values);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 2 * kLayers * kBlock);
}
BENCHMARK(BM_LoadKvCacheIntoTheDecodeState)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneBulkConversionOfAsManyValues(benchmark::State& state) {
  const std::vector<float> source(2 * kLayers * kBlock, 0.25F);
  std::vector<std::uint16_t> destination(source.size());
  for (auto _ : state) {
    platform::dsp::floatToHalf(source, destination);
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_OneBulkConversionOfAsManyValues)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<float> benchLogits() {
  std::vector<float> logits(kVocabulary);
  std::uint64_t seed = 11;
  corvane::NeuTtsRandomGenerator generator(seed);
  for (float& logit : logits) logit = 8.0F * generator.nextUniform() - 4.0F;
  return logits;
}

// The synthesizer's decode step: the fed token and position written into the reused inputs, a
// prediction with the state, the logits read back by type and one top-k draw.
void BM_DecodeStepWithAnInstantModel(benchmark::State& state) {
  const auto logits = MLMultiArray::create({1, 1, kVocabulary}, MLMultiArrayDataType::float16);
  const std::vector<float> values = benchLogits();
  for (std::int64_t i = 0; i < kVocabulary; ++i) logits->setValue(i, values[i]);
  platform::ml::MLModelDescription description;
  description.inputDescriptions = {
      platform::ml::testing::multiArrayFeature("input_ids", {1, 1}, MLMultiArrayDataType::int32),
      platform::ml::testing::multiArrayFeature("cur_len", {1}, MLMultiArrayDataType::int32)};
  description.stateDescriptions = {halfState("kv_k_0", {1})};
  const platform::ml::testing::ScriptedModel scripted(
      "/bench/neutts-decode.mlmodelc", description,
      [&logits](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
        return platform::ml::testing::ScriptedOutputs{{"logits", logits}};
      });
  const auto model = platform::ml::MLModel::load("/bench/neutts-decode.mlmodelc");
  const auto decodeState = model->makeState();
  auto token = MLMultiArray::create({1, 1}, MLMultiArrayDataType::int32);
  auto position = MLMultiArray::create({1}, MLMultiArrayDataType::int32);
  const platform::ml::MLDictionaryFeatureProvider inputs(
      {{"input_ids", platform::ml::MLFeatureValue(token)},
       {"cur_len", platform::ml::MLFeatureValue(position)}});
  corvane::NeuTtsRandomGenerator generator(7);
  std::int64_t next = 0;
  std::int32_t step = 0;
  for (auto _ : state) {
    token->data<std::int32_t>()[0] = static_cast<std::int32_t>(next);
    position->data<std::int32_t>()[0] = step++;
    const auto outputs = model->prediction(inputs, *decodeState);
    const std::vector<float> read =
        corvane::floatArray(*outputs->featureValue("logits")->multiArrayValue());
    next = corvane::sampleTopK(read, corvane::NeuTtsConstants::topK, std::nullopt, generator, 1.0F)
               .value_or(0);
    benchmark::DoNotOptimize(next);
  }
}
BENCHMARK(BM_DecodeStepWithAnInstantModel)->Unit(benchmark::kMicrosecond);

void BM_OneExpPassOverTheLogits(benchmark::State& state) {
  const std::vector<float> logits = benchLogits();
  std::vector<float> weights(logits.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < logits.size(); ++i) weights[i] = std::exp(logits[i]);
    benchmark::DoNotOptimize(weights.data());
  }
}
BENCHMARK(BM_OneExpPassOverTheLogits)->Unit(benchmark::kMicrosecond);

}  // namespace
