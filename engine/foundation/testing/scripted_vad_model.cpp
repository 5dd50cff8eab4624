#include "engine/foundation/testing/scripted_vad_model.h"

#include <atomic>
#include <cctype>

#include "platform/ml/ml_model.h"

namespace corvane::testing {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureProvider;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayConstraint;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLState;

MLFeatureDescription floatArray(std::string name, std::vector<std::int64_t> shape) {
  MLFeatureDescription description;
  description.name = std::move(name);
  description.multiArrayConstraint =
      MLMultiArrayConstraint{std::move(shape), MLMultiArrayDataType::float32, {}};
  return description;
}

std::vector<float> valuesOf(const MLFeatureProvider& input, std::string_view name) {
  const auto array = input.featureValue(name)->multiArrayValue();
  std::vector<float> values(static_cast<std::size_t>(array->count()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<float>(array->value(static_cast<std::int64_t>(i)));
  }
  return values;
}

std::shared_ptr<MLMultiArray> arrayOf(std::vector<std::int64_t> shape,
                                      const std::vector<float>& values) {
  auto array = MLMultiArray::create(std::move(shape), MLMultiArrayDataType::float32);
  for (std::size_t i = 0; i < values.size(); ++i) {
    array->setValue(static_cast<std::int64_t>(i), values[i]);
  }
  return array;
}

std::string outputName(const std::string& name, bool renamed) {
  if (!renamed) {
    return name;
  }
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "SILERO_" + upper + "_0";
}

}  // namespace

ScriptedVadModel::ScriptedVadModel(Options options)
    : calls_(std::make_shared<std::vector<Call>>()) {
  static std::atomic<int> next{0};
  url_ = "/scripted/vad-" + std::to_string(next++) + "/silero.mlmodelc";
  MLModelDescription description;
  description.inputDescriptions = {floatArray("audio_input", {1, 4160}),
                                   floatArray("hidden_state", {1, 128}),
                                   floatArray("cell_state", {1, 128})};
  for (const std::string name : {"vad_output", "new_hidden_state", "new_cell_state"}) {
    if (options.omittedOutput != name) {
      description.outputDescriptions.push_back(floatArray(outputName(name, options.renamedOutputs),
                                                          name == "vad_output"
                                                              ? std::vector<std::int64_t>{1, 1}
                                                              : std::vector<std::int64_t>{1, 128}));
    }
  }
  scripted_ = std::make_unique<platform::ml::testing::ScriptedModel>(
      url_, description, [calls = calls_, options](const MLFeatureProvider& input, MLState*) {
        Call call{valuesOf(input, "audio_input"), valuesOf(input, "hidden_state"),
                  valuesOf(input, "cell_state")};
        std::vector<float> hidden = call.hidden;
        std::vector<float> cell = call.cell;
        for (float& value : hidden) value += 1;
        for (float& value : cell) value += 2;
        platform::ml::testing::ScriptedOutputs outputs;
        const std::pair<std::string, std::shared_ptr<MLMultiArray>> all[] = {
            {"vad_output", arrayOf({1, 1}, {call.audio.back()})},
            {"new_hidden_state", arrayOf({1, 128}, hidden)},
            {"new_cell_state", arrayOf({1, 128}, cell)}};
        for (const auto& [name, array] : all) {
          if (options.omittedOutput != name) {
            outputs[outputName(name, options.renamedOutputs)] = array;
          }
        }
        calls->push_back(std::move(call));
        return outputs;
      });
}

std::shared_ptr<platform::ml::MLModel> ScriptedVadModel::load() const {
  return platform::ml::MLModel::load(url_);
}

std::vector<float> chunkSignal(const std::vector<float>& probabilities) {
  std::vector<float> samples;
  samples.reserve(probabilities.size() * 4096);
  for (float p : probabilities) {
    samples.insert(samples.end(), 4096, p);
  }
  return samples;
}

}  // namespace corvane::testing
