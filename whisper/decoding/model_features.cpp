#include "whisper/decoding/model_features.h"

#include <array>
#include <map>
#include <utility>

#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_multi_array.h"
#include "whisper/core/whisper_error.h"

namespace larkspur {
namespace {

constexpr std::array<std::string_view, 1> kMelSpectrogramInputNames = {"audio"};
constexpr std::array<std::string_view, 1> kAudioEncoderInputNames = {"melspectrogram_features"};
constexpr std::array<std::string_view, 7> kTextDecoderInputNames = {"input_ids",
                                                                    "cache_length",
                                                                    "key_cache",
                                                                    "value_cache",
                                                                    "kv_cache_update_mask",
                                                                    "encoder_output_embeds",
                                                                    "decoder_key_padding_mask"};
constexpr std::array<std::string_view, 2> kCachePrefillInputNames = {"task", "language"};

std::shared_ptr<const platform::ml::MLFeatureProvider> providerOfArrays(
    const std::map<std::string, MultiArray>& arrays) {
  return std::make_shared<platform::ml::MLDictionaryFeatureProvider>(arrays);
}

}  // namespace

std::set<std::string> ArrayFeatureInput::featureNames() const {
  std::set<std::string> result;
  for (const std::string_view name : names()) result.emplace(name);
  return result;
}

std::optional<platform::ml::MLFeatureValue> ArrayFeatureInput::featureValue(
    std::string_view featureName) const {
  const auto all = names();
  for (std::size_t index = 0; index < all.size(); ++index) {
    if (all[index] == featureName) return platform::ml::MLFeatureValue(field(index));
  }
  return std::nullopt;
}

std::span<const std::string_view> MelSpectrogramInput::names() const {
  return kMelSpectrogramInputNames;
}
const MultiArray& MelSpectrogramInput::field(std::size_t) const { return audio; }

std::span<const std::string_view> AudioEncoderInput::names() const {
  return kAudioEncoderInputNames;
}
const MultiArray& AudioEncoderInput::field(std::size_t) const { return melspectrogram_features; }

TextDecoderInput::TextDecoderInput(MultiArray input_ids, MultiArray cache_length,
                                   MultiArray key_cache, MultiArray value_cache,
                                   MultiArray kv_cache_update_mask,
                                   MultiArray encoder_output_embeds,
                                   MultiArray decoder_key_padding_mask)
    : input_ids(std::move(input_ids)),
      cache_length(std::move(cache_length)),
      key_cache(std::move(key_cache)),
      value_cache(std::move(value_cache)),
      kv_cache_update_mask(std::move(kv_cache_update_mask)),
      encoder_output_embeds(std::move(encoder_output_embeds)),
      decoder_key_padding_mask(std::move(decoder_key_padding_mask)) {}

std::span<const std::string_view> TextDecoderInput::names() const { return kTextDecoderInputNames; }
const MultiArray& TextDecoderInput::field(std::size_t index) const {
  const std::array<const MultiArray*, 7> fields = {&input_ids,
                                                   &cache_length,
                                                   &key_cache,
                                                   &value_cache,
                                                   &kv_cache_update_mask,
                                                   &encoder_output_embeds,
                                                   &decoder_key_padding_mask};
  return *fields[index];
}

std::span<const std::string_view> TextDecoderCachePrefillInput::names() const {
  return kCachePrefillInputNames;
}
const MultiArray& TextDecoderCachePrefillInput::field(std::size_t index) const {
  return index == 0 ? task : language;
}

MultiArray ModelOutput::required(std::string_view name) const {
  MultiArray array = optional(name);
  if (!array) {
    throw ferrowind::WhisperError(ferrowind::WhisperErrorKind::modelsUnavailable,
                                  "Model output lacks " + std::string(name));
  }
  return array;
}

MultiArray ModelOutput::optional(std::string_view name) const {
  auto value = provider->featureValue(name);
  return value ? value->multiArrayValue() : nullptr;
}

MelSpectrogramOutput::MelSpectrogramOutput(MultiArray melspectrogram_features)
    : ModelOutput(providerOfArrays({{"melspectrogram_features", melspectrogram_features}})) {}

AudioEncoderOutput::AudioEncoderOutput(MultiArray encoder_output_embeds)
    : ModelOutput(providerOfArrays({{"encoder_output_embeds", encoder_output_embeds}})) {}

TextDecoderOutput::TextDecoderOutput(MultiArray logits, MultiArray key_cache_updates,
                                     MultiArray value_cache_updates)
    : ModelOutput(providerOfArrays({{"logits", logits},
                                    {"key_cache_updates", key_cache_updates},
                                    {"value_cache_updates", value_cache_updates}})) {}

TextDecoderCachePrefillOutput::TextDecoderCachePrefillOutput(MultiArray key_cache_prefill,
                                                             MultiArray value_cache_prefill)
    : ModelOutput(providerOfArrays({{"key_cache_prefill", key_cache_prefill},
                                    {"value_cache_prefill", value_cache_prefill}})) {}

}  // namespace larkspur
