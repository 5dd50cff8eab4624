#pragma once

#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "platform/ml/ml_feature_provider.h"

namespace platform::ml {
class MLMultiArray;
}

namespace larkspur {

using MultiArray = std::shared_ptr<platform::ml::MLMultiArray>;

// The named inputs of the engine's models. The feature names are the contract with the model
// files, so each field carries its feature's own name. A field may be replaced between
// predictions; a prediction reads the fields as they stand when it runs.
class ArrayFeatureInput : public platform::ml::MLFeatureProvider {
 public:
  std::set<std::string> featureNames() const override;
  // Exact names only: "Audio" is not "audio".
  std::optional<platform::ml::MLFeatureValue> featureValue(
      std::string_view featureName) const override;

 protected:
  virtual std::span<const std::string_view> names() const = 0;
  virtual const MultiArray& field(std::size_t index) const = 0;
};

class MelSpectrogramInput final : public ArrayFeatureInput {
 public:
  explicit MelSpectrogramInput(MultiArray audio) : audio(std::move(audio)) {}
  MultiArray audio;

 protected:
  std::span<const std::string_view> names() const override;
  const MultiArray& field(std::size_t index) const override;
};

class AudioEncoderInput final : public ArrayFeatureInput {
 public:
  explicit AudioEncoderInput(MultiArray melspectrogram_features)
      : melspectrogram_features(std::move(melspectrogram_features)) {}
  MultiArray melspectrogram_features;

 protected:
  std::span<const std::string_view> names() const override;
  const MultiArray& field(std::size_t index) const override;
};

class TextDecoderInput final : public ArrayFeatureInput {
 public:
  TextDecoderInput(MultiArray input_ids, MultiArray cache_length, MultiArray key_cache,
                   MultiArray value_cache, MultiArray kv_cache_update_mask,
                   MultiArray encoder_output_embeds, MultiArray decoder_key_padding_mask);
  MultiArray input_ids;
  MultiArray cache_length;
  MultiArray key_cache;
  MultiArray value_cache;
  MultiArray kv_cache_update_mask;
  MultiArray encoder_output_embeds;
  MultiArray decoder_key_padding_mask;

 protected:
  std::span<const std::string_view> names() const override;
  const MultiArray& field(std::size_t index) const override;
};

class TextDecoderCachePrefillInput final : public ArrayFeatureInput {
 public:
  TextDecoderCachePrefillInput(MultiArray task, MultiArray language)
      : task(std::move(task)), language(std::move(language)) {}
  MultiArray task;
  MultiArray language;

 protected:
  std::span<const std::string_view> names() const override;
  const MultiArray& field(std::size_t index) const override;
};

// The outputs of a prediction, read by name from the provider it returned. A required output
// that the model did not give is reported as WhisperError(modelsUnavailable) naming it, since
// such a model file does not fit the engine.
class ModelOutput {
 public:
  explicit ModelOutput(std::shared_ptr<const platform::ml::MLFeatureProvider> features)
      : provider(std::move(features)) {}

  std::set<std::string> featureNames() const { return provider->featureNames(); }
  std::optional<platform::ml::MLFeatureValue> featureValue(std::string_view name) const {
    return provider->featureValue(name);
  }

  std::shared_ptr<const platform::ml::MLFeatureProvider> provider;

  MultiArray required(std::string_view name) const;
  // Null when the model did not give it.
  MultiArray optional(std::string_view name) const;
};

class MelSpectrogramOutput final : public ModelOutput {
 public:
  using ModelOutput::ModelOutput;
  explicit MelSpectrogramOutput(MultiArray melspectrogram_features);
  MultiArray melspectrogramFeatures() const { return required("melspectrogram_features"); }
};

class AudioEncoderOutput final : public ModelOutput {
 public:
  using ModelOutput::ModelOutput;
  explicit AudioEncoderOutput(MultiArray encoder_output_embeds);
  MultiArray encoder_output_embeds() const { return required("encoder_output_embeds"); }
};

class TextDecoderOutput final : public ModelOutput {
 public:
  using ModelOutput::ModelOutput;
  TextDecoderOutput(MultiArray logits, MultiArray key_cache_updates,
                    MultiArray value_cache_updates);
  // Null when the model answered without logits; the decoder names that failure itself.
  MultiArray logits() const { return optional("logits"); }
  MultiArray key_cache_updates() const { return required("key_cache_updates"); }
  MultiArray value_cache_updates() const { return required("value_cache_updates"); }
  // Null for a model without word-timing heads.
  MultiArray alignment_heads_weights() const { return optional("alignment_heads_weights"); }
};

class TextDecoderCachePrefillOutput final : public ModelOutput {
 public:
  using ModelOutput::ModelOutput;
  TextDecoderCachePrefillOutput(MultiArray key_cache_prefill, MultiArray value_cache_prefill);
  MultiArray key_cache_prefill() const { return required("key_cache_prefill"); }
  MultiArray value_cache_prefill() const { return required("value_cache_prefill"); }
};

}  // namespace larkspur
