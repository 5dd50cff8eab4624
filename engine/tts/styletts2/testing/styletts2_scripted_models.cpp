#include "engine/tts/styletts2/testing/styletts2_scripted_models.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <numeric>

#include "engine/models/model_names.h"
#include "engine/models/testing/test_files.h"
#include "engine/tts/frontend/tts_multi_array.h"
#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane::testing {

namespace {

namespace fs = std::filesystem;
using platform::ml::MLFeatureProvider;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLState;
using platform::ml::testing::ScriptedOutputs;

std::shared_ptr<MLMultiArray> inputOf(const MLFeatureProvider& provider, const std::string& name) {
  return provider.featureValue(name)->multiArrayValue();
}

std::shared_ptr<MLMultiArray> filled(std::vector<std::int64_t> shape, double value) {
  return MLMultiArray::create(std::move(shape), MLMultiArrayDataType::float32, value);
}

}  // namespace

StyleTTS2ScriptedModels::StyleTTS2ScriptedModels(const fs::path& base, int bertOutputCount)
    : folder_(base / "styletts2"), bertOutputCount_(bertOutputCount) {
  namespace names = ModelNames::StyleTTS2;
  add(std::string(names::textEncoderFile),
      [this](const MLFeatureProvider& input, MLState*) {
        const std::int64_t tokens = inputOf(input, "tokens")->shape()[1];
        const std::lock_guard lock(mutex_);
        ++record_.predictions;
        return ScriptedOutputs{{"t_en", filled({1, 4, tokens}, 0.5)}};
      },
      {"t_en"});
  const auto bert = [this](std::string file) {
    return [this, file](const MLFeatureProvider& input, MLState*) {
      const auto tokens = inputOf(input, "tokens");
      const std::int64_t length = tokens->shape()[1];
      const std::lock_guard lock(mutex_);
      ++record_.predictions;
      record_.bertModelsUsed.push_back(file);
      record_.bertTokenLengths.push_back(length);
      const auto attention = inputOf(input, "attention_mask");
      record_.bertAttention.clear();
      for (std::int64_t i = 0; i < attention->count(); ++i) {
        record_.bertAttention.push_back(static_cast<std::int32_t>(attention->value(i)));
      }
      ScriptedOutputs outputs{{"bert_embedding", filled({1, length, 8}, 0.25)},
                              {"d_en", filled({1, 6, dEnLength_.value_or(length)}, 0.75)}};
      if (bertOutputCount_ > 2) outputs["extra"] = filled({1}, 0);
      return outputs;
    };
  };
  add(std::string(names::bertFile), bert(std::string(names::bertFile)), {"bert_embedding", "d_en"});
  for (const int bucket : {64, 128, 256}) {
    for (const std::string& file : ModelNames::StyleTTS2::bucketModels(bucket)) {
      if (file.starts_with("bert")) {
        add(file, bert(file), {"bert_embedding", "d_en"});
      }
    }
  }
  add(std::string(names::refEncoderFile),
      [this](const MLFeatureProvider& input, MLState*) {
        const auto values = TtsMultiArray::floats(*inputOf(input, "mel"));
        const double mean =
            std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
        const std::lock_guard lock(mutex_);
        ++record_.predictions;
        return ScriptedOutputs{{"ref_style", filled({1, 256}, mean)}};
      },
      {"ref_style"});
  const auto sampler = [this](const MLFeatureProvider& input, MLState*) {
    const auto noise = inputOf(input, "noise_init");
    const std::lock_guard lock(mutex_);
    ++record_.predictions;
    record_.noiseInit = TtsMultiArray::floats(*noise);
    record_.noisesAux = TtsMultiArray::floats(*inputOf(input, "noises_aux"));
    return ScriptedOutputs{
        {"style", TtsMultiArray::float32(record_.noiseInit, std::vector<std::int64_t>{1, 256})}};
  };
  add(std::string(names::diffusionSamplerFile), sampler, {"style"});
  for (const int bucket : {64, 128, 256}) {
    for (const std::string& file : ModelNames::StyleTTS2::bucketModels(bucket)) {
      if (file.starts_with("fused")) add(file, sampler, {"style"});
    }
  }
  add(std::string(names::durationPredictorFile),
      [this](const MLFeatureProvider& input, MLState*) {
        const std::int64_t tokens = inputOf(input, "d_en")->shape()[2];
        const std::lock_guard lock(mutex_);
        ++record_.predictions;
        // Logits of +inf count one frame each, -inf none: the first framesPerToken are +inf.
        auto logits = filled({1, tokens, 4}, -std::numeric_limits<double>::infinity());
        for (std::int64_t t = 0; t < tokens; ++t) {
          for (int k = 0; k < framesPerToken_; ++k) {
            logits->setValue(t * 4 + k, nanLogits_ ? std::nan("") : 1e9);
          }
        }
        return ScriptedOutputs{{"d_features", filled({1, tokens, 3}, 1.0)}, {"logits", logits}};
      },
      {"d_features", "logits"});
  add(std::string(names::f0nHarSourceFile),
      [this](const MLFeatureProvider& input, MLState*) {
        const auto en = inputOf(input, "en");
        const std::int64_t frames = en->shape()[2];
        const std::lock_guard lock(mutex_);
        ++record_.predictions;
        record_.f0EnShape = en->shape();
        return ScriptedOutputs{{"f0_pred", filled({1, 2 * frames}, 100)},
                               {"n_pred", filled({1, 2 * frames}, 0.1)},
                               {"source", filled({1, 1, 300 * frames}, 0.2)}};
      },
      {"f0_pred", "n_pred", "source"});
  add(std::string(names::decoderPreFile),
      [this](const MLFeatureProvider& input, MLState*) {
        const std::int64_t frames = inputOf(input, "asr")->shape()[2];
        const std::lock_guard lock(mutex_);
        ++record_.predictions;
        record_.decoderRef = TtsMultiArray::floats(*inputOf(input, "ref"));
        return ScriptedOutputs{{"x_pre", filled({1, 512, 2 * frames}, 0.3)}};
      },
      {"x_pre"});
  add(std::string(names::decoderUpsampleFile),
      [this](const MLFeatureProvider& input, MLState*) {
        const std::int64_t frames = inputOf(input, "x_pre")->shape()[2] / 2;
        const std::lock_guard lock(mutex_);
        ++record_.predictions;
        return ScriptedOutputs{{"audio", filled({1, audioSamples_.value_or(600 * frames)}, 0.4)}};
      },
      {"audio"});
}

void StyleTTS2ScriptedModels::add(const std::string& name,
                                  platform::ml::testing::ScriptedFunction function,
                                  std::vector<std::string> outputs) {
  writeCompiledModel(folder_ / name);
  MLModelDescription description;
  for (std::string& output : outputs) {
    platform::ml::MLFeatureDescription feature;
    feature.name = std::move(output);
    description.outputDescriptions.push_back(std::move(feature));
  }
  if (name.starts_with("bert") && bertOutputCount_ > 2) {
    platform::ml::MLFeatureDescription extra;
    extra.name = "extra";
    description.outputDescriptions.push_back(extra);
  }
  models_[name] = std::make_unique<platform::ml::testing::ScriptedModel>(
      folder_ / name, std::move(description), std::move(function));
}

StyleTTS2ScriptedModels::Record StyleTTS2ScriptedModels::record() const {
  const std::lock_guard lock(mutex_);
  return record_;
}

void StyleTTS2ScriptedModels::setFramesPerToken(int frames) {
  const std::lock_guard lock(mutex_);
  framesPerToken_ = frames;
}

void StyleTTS2ScriptedModels::setNaNLogits(bool nan) {
  const std::lock_guard lock(mutex_);
  nanLogits_ = nan;
}

void StyleTTS2ScriptedModels::setAudioSamples(std::optional<std::int64_t> samples) {
  const std::lock_guard lock(mutex_);
  audioSamples_ = samples;
}

void StyleTTS2ScriptedModels::setDEnLength(std::optional<std::int64_t> length) {
  const std::lock_guard lock(mutex_);
  dEnLength_ = length;
}

std::vector<platform::ml::MLComputeUnits> StyleTTS2ScriptedModels::loadsOf(
    const std::string& name) const {
  std::vector<platform::ml::MLComputeUnits> units;
  for (const auto& configuration : models_.at(name)->loads()) {
    units.push_back(configuration.computeUnits);
  }
  return units;
}

}  // namespace corvane::testing
