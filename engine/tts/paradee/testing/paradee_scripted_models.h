#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/models/model_names.h"
#include "engine/tts/frontend/tts_multi_array.h"
#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_model.h"

// Scripted stand-ins of the two Paradee models in a folder: the text model gives the durations a
// test chooses and feature columns that name their token and channel (d[c, k] = id + c / 1000,
// asr_tok[c, k] = −id − c / 1000), the acoustic model hands its noise back as the audio. Both
// record what they were given.
namespace corvane::paradee_testing {

class ScriptedParadeeModels {
 public:
  using Durations = std::function<std::vector<float>(const std::vector<std::int32_t>& ids)>;

  explicit ScriptedParadeeModels(const std::filesystem::path& folder)
      : textURL_(folder / std::string(ModelNames::Paradee::textModelFile)),
        acousticURL_(folder / std::string(ModelNames::Paradee::acousticModelFile)),
        text_(textURL_, {}, [this](const auto& input, auto*) { return text(input); }),
        acoustic_(acousticURL_, {}, [this](const auto& input, auto*) { return acoustic(input); }) {}

  std::shared_ptr<platform::ml::MLModel> textModel() const {
    return platform::ml::MLModel::load(textURL_);
  }
  std::shared_ptr<platform::ml::MLModel> acousticModel() const {
    return platform::ml::MLModel::load(acousticURL_);
  }

  void setDurations(Durations durations) {
    const std::lock_guard lock(mutex_);
    durations_ = std::move(durations);
  }
  // The shape of "d" with n for the token count (for example {224, -1}); -1 stands for n.
  void setProsodyShape(std::vector<std::int64_t> shape) {
    const std::lock_guard lock(mutex_);
    prosodyShape_ = std::move(shape);
  }
  void setAudioType(platform::ml::MLMultiArrayDataType type) {
    const std::lock_guard lock(mutex_);
    audioType_ = type;
  }

  // The ids of every text prediction, in order.
  std::vector<std::vector<std::int32_t>> textInputs() const {
    const std::lock_guard lock(mutex_);
    return textInputs_;
  }
  // The inputs of the last acoustic prediction.
  struct AcousticInputs {
    std::vector<float> en;
    std::vector<float> asr;
    std::vector<float> noise;
    std::vector<std::int64_t> enShape;
  };
  AcousticInputs lastAcousticInputs() const {
    const std::lock_guard lock(mutex_);
    return lastAcoustic_;
  }
  int acousticPredictions() const { return acoustic_.predictionCount(); }

 private:
  using Array = platform::ml::MLMultiArray;
  using Type = platform::ml::MLMultiArrayDataType;

  static std::vector<float> valuesOf(const Array& array) { return TtsMultiArray::floats(array); }

  platform::ml::testing::ScriptedOutputs text(const platform::ml::MLFeatureProvider& input) {
    const auto idsArray = input.featureValue("input_ids")->multiArrayValue();
    std::vector<std::int32_t> ids;
    for (std::int64_t index = 0; index < idsArray->count(); ++index) {
      ids.push_back(static_cast<std::int32_t>(idsArray->value(index)));
    }
    const std::lock_guard lock(mutex_);
    textInputs_.push_back(ids);
    const auto n = static_cast<std::int64_t>(ids.size());
    std::vector<float> durations =
        durations_ ? durations_(ids) : std::vector<float>(ids.size(), 1.0F);
    auto duration = Array::create({1, n}, Type::float32);
    for (std::int64_t k = 0; k < n; ++k) duration->setValue(k, durations[k]);
    std::vector<std::int64_t> shape = prosodyShape_;
    for (std::int64_t& dimension : shape) dimension = dimension < 0 ? n : dimension;
    auto d = Array::create(shape, Type::float32);
    for (std::int64_t index = 0; index < d->count(); ++index) {
      d->setValue(index, ids[index % n] + static_cast<double>(index / n) / 1000);
    }
    auto asr = Array::create({1, 512, n}, Type::float32);
    for (std::int64_t index = 0; index < asr->count(); ++index) {
      asr->setValue(index, -ids[index % n] - static_cast<double>(index / n) / 1000);
    }
    return {{"duration", duration}, {"d", d}, {"asr_tok", asr}};
  }

  platform::ml::testing::ScriptedOutputs acoustic(const platform::ml::MLFeatureProvider& input) {
    const auto en = input.featureValue("en")->multiArrayValue();
    const auto noise = input.featureValue("noise")->multiArrayValue();
    const std::lock_guard lock(mutex_);
    lastAcoustic_ = {valuesOf(*en), valuesOf(*input.featureValue("asr")->multiArrayValue()),
                     valuesOf(*noise), en->shape()};
    auto audio = Array::create({1, noise->count()}, audioType_);
    if (audioType_ == Type::float32) {
      std::copy_n(noise->data<float>(), noise->count(), audio->data<float>());
    } else {
      for (std::int64_t index = 0; index < noise->count(); ++index) {
        audio->setValue(index, noise->value(index));
      }
    }
    return {{"audio", audio}};
  }

  const std::filesystem::path textURL_;
  const std::filesystem::path acousticURL_;
  mutable std::mutex mutex_;
  Durations durations_;
  std::vector<std::int64_t> prosodyShape_{1, 224, -1};
  Type audioType_ = Type::float32;
  std::vector<std::vector<std::int32_t>> textInputs_;
  AcousticInputs lastAcoustic_;
  platform::ml::testing::ScriptedModel text_;
  platform::ml::testing::ScriptedModel acoustic_;
};

}  // namespace corvane::paradee_testing
