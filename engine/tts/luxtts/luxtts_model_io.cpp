#include "engine/tts/luxtts/luxtts_model_io.h"

#include <cstring>
#include <exception>

#include "engine/tts/luxtts/luxtts_error.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane::LuxTtsModelIo {

namespace {

std::string bracketedList(const std::vector<std::int64_t>& values) {
  std::string text = "[";
  for (std::size_t index = 0; index < values.size(); ++index) {
    if (index > 0) text += ", ";
    text += platform::text::integerText(values[index]);
  }
  return text + "]";
}

}  // namespace

std::shared_ptr<platform::ml::MLMultiArray> makeZeroArray(std::vector<std::int64_t> shape,
                                                          platform::ml::MLMultiArrayDataType type) {
  try {
    return platform::ml::MLMultiArray::create(std::move(shape), type);
  } catch (const std::exception& error) {
    throw LuxTtsError::inferenceFailed("allocation", error.what());
  }
}

std::shared_ptr<platform::ml::MLFeatureProvider> runModel(
    const std::string& stage, const platform::ml::MLModel& model,
    const std::map<std::string, std::shared_ptr<platform::ml::MLMultiArray>>& inputs) {
  try {
    const platform::ml::MLDictionaryFeatureProvider provider(inputs);
    return model.prediction(provider);
  } catch (const std::exception& error) {
    throw LuxTtsError::inferenceFailed(stage, error.what());
  }
}

std::shared_ptr<platform::ml::MLMultiArray> outputArray(
    const platform::ml::MLFeatureProvider& output, const std::string& name) {
  const auto value = output.featureValue(name);
  if (!value) return nullptr;
  return value->multiArrayValue();
}

FloatRows floatRows(const platform::ml::MLMultiArray& array, std::int64_t rows, std::int64_t cols,
                    const std::string& stage) {
  const auto& shape = array.shape();
  const auto& strides = array.strides();
  const std::size_t dims = shape.size();
  const bool usable = array.dataType() == platform::ml::MLMultiArrayDataType::float32 &&
                      dims >= 2 && strides[dims - 1] == 1 && shape[dims - 1] >= cols &&
                      shape[dims - 2] >= rows;
  if (!usable) {
    throw LuxTtsError::inferenceFailed(
        stage, "unexpected output layout: shape " + bracketedList(shape) + " strides " +
                   bracketedList(strides) + " dtype " +
                   platform::text::integerText(static_cast<int>(array.dataType())) + " for " +
                   platform::text::integerText(rows) + "×" + platform::text::integerText(cols) +
                   " read");
  }
  return {array.data<float>(), strides[dims - 2]};
}

void readFloats(const platform::ml::MLMultiArray& array, std::span<float> destination,
                std::int64_t rows, std::int64_t cols, const std::string& stage) {
  const FloatRows source = floatRows(array, rows, cols, stage);
  for (std::int64_t row = 0; row < rows; ++row) {
    std::memcpy(destination.data() + row * cols, source.row(row),
                static_cast<std::size_t>(cols) * sizeof(float));
  }
}

}  // namespace corvane::LuxTtsModelIo
