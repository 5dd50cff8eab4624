#include "engine/diarization/nemotron3/testing/small_nemotron3.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ml/ml_multi_array.h"

namespace corvane::testing {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayConstraint;
using platform::ml::MLMultiArrayDataType;

MLFeatureDescription nemotron3Feature(std::string name, std::vector<std::int64_t> shape,
                                      MLMultiArrayDataType type = MLMultiArrayDataType::float32) {
  MLFeatureDescription feature;
  feature.name = std::move(name);
  feature.multiArrayConstraint = MLMultiArrayConstraint{std::move(shape), type, {}};
  return feature;
}

std::vector<float> nemotron3InputValues(const platform::ml::MLFeatureProvider& input,
                                        std::string_view name) {
  const auto array = input.featureValue(name)->multiArrayValue();
  std::vector<float> values(static_cast<std::size_t>(array->count()));
  for (std::int64_t i = 0; i < array->count(); ++i) {
    values[static_cast<std::size_t>(i)] = static_cast<float>(array->value(i));
  }
  return values;
}

}  // namespace

Nemotron3Config smallNemotron3Config(bool split) {
  Nemotron3Config config(3, 0, 1, 4, 6, 2, split ? "small_split.mlmodelc" : "small.mlmodelc",
                         split);
  config.numSpeakers = 2;
  config.preEncoderDims = 16;
  config.subsamplingFactor = 2;
  config.melFeatures = 16;
  config.upsampleFactor = 2;
  return config;
}

platform::ml::MLModelDescription nemotron3ModelDescription(
    const Nemotron3Config& c, const std::vector<std::string>& leftOut) {
  const std::int64_t P = c.packedFrames();
  const std::int64_t W = c.chunkEncFrames();
  platform::ml::MLModelDescription description;
  auto& in = description.inputDescriptions;
  if (c.splitGraph) {
    in.push_back(nemotron3Feature("packed", {1, P, c.preEncoderDims}));
    in.push_back(nemotron3Feature("attn_bias", {1, 1, 1, P}));
    in.push_back(nemotron3Feature("output_mask", {1, P, 1}));
  } else {
    in.push_back(nemotron3Feature("chunk", {1, W * c.subsamplingFactor, c.melFeatures}));
    in.push_back(nemotron3Feature("chunk_lengths", {1}, MLMultiArrayDataType::int32));
    in.push_back(nemotron3Feature("spkcache", {1, c.spkcacheLen, c.preEncoderDims}));
    in.push_back(nemotron3Feature("spkcache_lengths", {1}, MLMultiArrayDataType::int32));
    in.push_back(nemotron3Feature("fifo", {1, c.fifoLen, c.preEncoderDims}));
    in.push_back(nemotron3Feature("fifo_lengths", {1}, MLMultiArrayDataType::int32));
  }
  std::vector<MLFeatureDescription> outputs{
      nemotron3Feature("speaker_preds", {1, P, c.numSpeakers}),
      nemotron3Feature("speaker_preds_10ms", {1, P * c.upsampleFactor, c.numSpeakers})};
  if (!c.splitGraph) {
    outputs.push_back(nemotron3Feature("chunk_pre_encode_embs", {1, W, c.preEncoderDims}));
  }
  for (auto& output : outputs) {
    if (std::find(leftOut.begin(), leftOut.end(), output.name) == leftOut.end()) {
      description.outputDescriptions.push_back(std::move(output));
    }
  }
  return description;
}

platform::ml::testing::ScriptedFunction scriptedNemotron3(const Nemotron3Config& c,
                                                          Nemotron3Listener listener) {
  return [c, listener = std::move(listener)](const platform::ml::MLFeatureProvider& input,
                                             platform::ml::MLState*) {
    const std::int64_t E = c.preEncoderDims;
    const std::int64_t W = c.chunkEncFrames();
    const std::int64_t P = c.packedFrames();
    const std::int64_t S = c.numSpeakers;
    Nemotron3ScriptedStep step;
    step.chunk = nemotron3InputValues(input, "chunk");
    step.chunkMelLength = std::lround(nemotron3InputValues(input, "chunk_lengths")[0]);
    step.cacheLength = std::lround(nemotron3InputValues(input, "spkcache_lengths")[0]);
    step.fifoLength = std::lround(nemotron3InputValues(input, "fifo_lengths")[0]);
    const auto cache = nemotron3InputValues(input, "spkcache");
    const auto fifo = nemotron3InputValues(input, "fifo");
    step.cache.assign(cache.begin(), cache.begin() + step.cacheLength * E);
    step.cache.insert(step.cache.end(), fifo.begin(), fifo.begin() + step.fifoLength * E);

    auto embeddings = MLMultiArray::create({1, W, E}, MLMultiArrayDataType::float32);
    const std::int64_t half = c.melFeatures / 2;
    for (std::int64_t frame = 0; frame < W; ++frame) {
      float low = -std::numeric_limits<float>::infinity();
      float high = low;
      for (std::int64_t m = 0; m < c.subsamplingFactor; ++m) {
        const float* bands = step.chunk.data() + (frame * c.subsamplingFactor + m) * c.melFeatures;
        for (std::int64_t band = 0; band < c.melFeatures; ++band) {
          float& loudest = band < half ? low : high;
          loudest = std::max(loudest, bands[band]);
        }
      }
      float* row = embeddings->data<float>() + frame * E;
      std::fill_n(row, E / 2, low);
      std::fill_n(row + E / 2, E - E / 2, high);
    }
    step.chunkEmbeddings.assign(embeddings->data<float>(), embeddings->data<float>() + W * E);
    const auto probabilities = listener(step);
    auto preds = MLMultiArray::create({1, P, S}, MLMultiArrayDataType::float32);
    auto hires = MLMultiArray::create({1, P * c.upsampleFactor, S}, MLMultiArrayDataType::float32);
    for (std::int64_t frame = 0; frame < P; ++frame) {
      for (std::int64_t s = 0; s < S; ++s) {
        const float value = probabilities[static_cast<std::size_t>(frame * S + s)];
        preds->data<float>()[frame * S + s] = value;
        for (std::int64_t u = 0; u < c.upsampleFactor; ++u) {
          hires->data<float>()[(frame * c.upsampleFactor + u) * S + s] = value;
        }
      }
    }
    return platform::ml::testing::ScriptedOutputs{{"speaker_preds", preds},
                                                  {"speaker_preds_10ms", hires},
                                                  {"chunk_pre_encode_embs", embeddings}};
  };
}

}  // namespace corvane::testing
