#include "engine/diarization/lseend/testing/scripted_lseend_model.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ml/ml_model_error.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane::testing {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayConstraint;
using platform::ml::MLMultiArrayDataType;

MLFeatureDescription lseendArrayFeature(std::string name, std::vector<std::int64_t> shape) {
  MLFeatureDescription feature;
  feature.name = std::move(name);
  feature.multiArrayConstraint =
      MLMultiArrayConstraint{std::move(shape), MLMultiArrayDataType::float32, {}};
  return feature;
}

std::shared_ptr<MLMultiArray> inputArray(const platform::ml::MLFeatureProvider& input,
                                         std::string_view name) {
  const auto value = input.featureValue(name);
  if (!value || !value->multiArrayValue()) {
    throw platform::ml::MLModelError(platform::ml::MLModelErrorKind::featureType,
                                     "missing " + std::string(name));
  }
  return value->multiArrayValue();
}

std::vector<float> packedValues(const MLMultiArray& array) {
  std::vector<float> values(static_cast<std::size_t>(array.count()));
  for (std::int64_t i = 0; i < array.count(); ++i) {
    values[static_cast<std::size_t>(i)] = static_cast<float>(array.value(i));
  }
  return values;
}

}  // namespace

LSEENDMetadata smallLseendMetadata(std::int64_t convDelay) {
  LSEENDMetadata m;
  m.chunkSize = 4;
  m.frameDurationSeconds = 0.02f;
  m.maxSpeakers = 2;
  m.sampleRate = 8000;
  m.maxNspks = 3;
  m.hopLength = 80;
  m.winLength = 200;
  m.nMels = 8;
  m.contextSize = 3;
  m.subsampling = 2;
  m.convDelay = convDelay;
  m.nUnits = 4;
  m.nHeads = 2;
  m.encNLayers = 1;
  m.decNLayers = 1;
  m.convKernelSize = 3;
  return m;
}

platform::ml::MLModelDescription lseendModelDescription(const LSEENDMetadata& m,
                                                        const std::string& config) {
  const std::int64_t head = m.headDim();
  const std::vector<std::pair<std::string, std::vector<std::int64_t>>> states{
      {"enc_kv", {m.encNLayers, 1, m.nHeads, head, head}},
      {"enc_scale", {m.encNLayers, 1}},
      {"enc_conv_cache", {m.encNLayers, 1, m.convKernelSize, m.nUnits}},
      {"cnn_window", {1, m.nUnits, 2 * m.convDelay}},
      {"dec_kv", {m.decNLayers, m.maxNspks, m.nHeads, head, head}},
      {"dec_scale", {m.decNLayers, 1}},
  };
  platform::ml::MLModelDescription description;
  description.inputDescriptions.push_back(
      lseendArrayFeature("features", {1, m.melFrames(), m.nMels}));
  description.inputDescriptions.push_back(lseendArrayFeature("valid_mask", {m.chunkSize}));
  description.outputDescriptions.push_back(
      lseendArrayFeature("probs", {1, m.chunkSize, m.maxSpeakers}));
  for (const auto& [name, shape] : states) {
    description.inputDescriptions.push_back(lseendArrayFeature(name, shape));
    description.outputDescriptions.push_back(lseendArrayFeature(name + "_new", shape));
  }
  if (!config.empty()) description.metadata.creatorDefined["config"] = config;
  return description;
}

ScriptedLseendModel::ScriptedLseendModel(std::filesystem::path url, LSEENDMetadata metadata,
                                         LSEENDProbabilities probabilities)
    : model_(std::move(url), lseendModelDescription(metadata, metadata.encode()),
             [metadata, probabilities = std::move(probabilities)](
                 const platform::ml::MLFeatureProvider& input, platform::ml::MLState*) {
               const auto scale = inputArray(input, "enc_scale");
               const std::int64_t before = lseendChunkCount(*scale);
               const auto features = packedValues(*inputArray(input, "features"));
               const auto mask = packedValues(*inputArray(input, "valid_mask"));
               const auto values = probabilities(features, mask, before);

               auto probs = MLMultiArray::create({1, metadata.chunkSize, metadata.maxSpeakers},
                                                 MLMultiArrayDataType::float32);
               std::copy(values.begin(), values.end(), probs->data<float>());
               auto nextScale = MLMultiArray::create(scale->shape(), MLMultiArrayDataType::float32);
               for (std::int64_t i = 0; i < nextScale->count(); ++i) {
                 nextScale->setValue(i, scale->value(i) + 1.0);
               }
               return platform::ml::testing::ScriptedOutputs{{"probs", probs},
                                                             {"enc_scale_new", nextScale}};
             }) {}

std::int64_t lseendChunkCount(const MLMultiArray& encRetScale) {
  return static_cast<std::int64_t>(std::lround(encRetScale.value(0)));
}

}  // namespace corvane::testing
