#include "whisper/decoding/testing/scripted_whisper_models.h"

#include <algorithm>
#include <cmath>

#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"
#include "whisper/decoding/testing/test_whisper_tokenizer.h"

namespace larkspur::testing {
namespace {

using platform::ml::MLFeatureProvider;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedOutputs;

constexpr std::int64_t kEmbedChannels = 4;

DecoderStepView stepViewOf(const MLFeatureProvider& input) {
  const MLMultiArray& keyCache = inputArray(input, "key_cache");
  const MLMultiArray& updateMask = inputArray(input, "kv_cache_update_mask");
  const MLMultiArray& paddingMask = inputArray(input, "decoder_key_padding_mask");
  DecoderStepView view;
  view.inputId = static_cast<std::int64_t>(inputArray(input, "input_ids").value(0));
  view.cacheLength = static_cast<std::int64_t>(inputArray(input, "cache_length").value(0));
  view.audioCode = static_cast<float>(inputArray(input, "encoder_output_embeds").value(0));
  const std::int64_t positions = updateMask.count();
  std::int64_t slot = -1;
  std::int64_t slots = 0;
  std::int64_t lastOpen = -1;
  bool contiguous = true;
  for (std::int64_t p = 0; p < positions; ++p) {
    if (updateMask.value(p) != 0) {
      slot = p;
      ++slots;
    }
    if (paddingMask.value(p) == 0) {
      contiguous = contiguous && lastOpen == p - 1;
      lastOpen = p;
    }
  }
  for (std::int64_t p = 0; p < positions; ++p) {
    if (p != slot && paddingMask.value(p) == 0) {
      const std::int64_t at[] = {0, 0, 0, p};
      view.history.push_back(static_cast<std::int64_t>(keyCache.value(at)));
    }
  }
  view.history.push_back(view.inputId);
  view.consistent = slots == 1 && contiguous && slot == lastOpen && slot == view.cacheLength;
  return view;
}

}  // namespace

void favour(std::span<float> logits, std::int64_t token) {
  logits[static_cast<std::size_t>(token)] = 10;
}

ScriptedWhisperDecoder::ScriptedWhisperDecoder(std::filesystem::path url,
                                               ScriptedDecoderShape shape, DecoderScript script)
    : url_(url),
      model_(
          url,
          [&] {
            const std::int64_t v = shape.vocabularySize > 0 ? shape.vocabularySize
                                                            : TestWhisperTokenizer::kVocabularySize;
            const std::int64_t e = shape.embedDim;
            const std::int64_t s = shape.maxSequenceLength;
            MLModelDescription description;
            description.inputDescriptions = {
                multiArrayFeature("input_ids", {1}, MLMultiArrayDataType::int32),
                multiArrayFeature("cache_length", {1}, MLMultiArrayDataType::int32),
                multiArrayFeature("key_cache", {1, e, 1, s}, MLMultiArrayDataType::float16),
                multiArrayFeature("value_cache", {1, e, 1, s}, MLMultiArrayDataType::float16),
                multiArrayFeature("kv_cache_update_mask", {1, s}, MLMultiArrayDataType::int32),
                multiArrayFeature("encoder_output_embeds",
                                  {1, kEmbedChannels, 1, shape.encoderFrames},
                                  MLMultiArrayDataType::float16),
                multiArrayFeature("decoder_key_padding_mask", {1, s},
                                  MLMultiArrayDataType::float16)};
            description.outputDescriptions = {
                multiArrayFeature("logits", {1, 1, v}, MLMultiArrayDataType::float16),
                multiArrayFeature("key_cache_updates", {1, e, 1, 1},
                                  MLMultiArrayDataType::float16)};
            if (shape.valueUpdates) {
              description.outputDescriptions.push_back(multiArrayFeature(
                  "value_cache_updates", {1, e, 1, 1}, MLMultiArrayDataType::float16));
            }
            if (shape.alignmentHeads) {
              description.outputDescriptions.push_back(
                  multiArrayFeature("alignment_heads_weights", {1, shape.encoderFrames},
                                    MLMultiArrayDataType::float16));
            }
            return description;
          }(),
          [shape, script = std::move(script)](const MLFeatureProvider& input, auto*) {
            const std::int64_t v = shape.vocabularySize > 0 ? shape.vocabularySize
                                                            : TestWhisperTokenizer::kVocabularySize;
            const DecoderStepView view = stepViewOf(input);
            std::vector<float> logits(static_cast<std::size_t>(v), 0.0f);
            script(view, logits);
            auto logitArray = MLMultiArray::create({1, 1, v}, MLMultiArrayDataType::float16);
            for (std::int64_t i = 0; i < v; ++i) {
              logitArray->setValue(i, logits[static_cast<std::size_t>(i)]);
            }
            const auto updates = [&] {
              return MLMultiArray::create({1, shape.embedDim, 1, 1}, MLMultiArrayDataType::float16,
                                          static_cast<double>(view.inputId));
            };
            ScriptedOutputs outputs{{"key_cache_updates", updates()}};
            if (shape.answersWithLogits) outputs["logits"] = logitArray;
            if (shape.valueUpdates) outputs["value_cache_updates"] = updates();
            if (shape.alignmentHeads) {
              auto weights =
                  MLMultiArray::create({1, shape.encoderFrames}, MLMultiArrayDataType::float16);
              weights->setValue(view.cacheLength % shape.encoderFrames, 1.0);
              outputs["alignment_heads_weights"] = weights;
            }
            return outputs;
          }) {}

std::shared_ptr<platform::ml::MLModel> ScriptedWhisperDecoder::load() const {
  return platform::ml::MLModel::load(url_);
}

ScriptedWhisperPrefill::ScriptedWhisperPrefill(std::filesystem::path url, std::int64_t embedDim)
    : url_(url),
      lastTaskFlag_(std::make_shared<std::int64_t>(-1)),
      lastLanguage_(std::make_shared<std::int64_t>(-1)),
      model_(
          url,
          [&] {
            MLModelDescription description;
            description.inputDescriptions = {
                multiArrayFeature("task", {1}, MLMultiArrayDataType::int32),
                multiArrayFeature("language", {1}, MLMultiArrayDataType::int32)};
            description.outputDescriptions = {
                multiArrayFeature("key_cache_prefill", {1, embedDim, 1, 3},
                                  MLMultiArrayDataType::float16),
                multiArrayFeature("value_cache_prefill", {1, embedDim, 1, 3},
                                  MLMultiArrayDataType::float16)};
            return description;
          }(),
          [embedDim, task = lastTaskFlag_, language = lastLanguage_](const MLFeatureProvider& input,
                                                                     auto*) {
            *task = static_cast<std::int64_t>(inputArray(input, "task").value(0));
            *language = static_cast<std::int64_t>(inputArray(input, "language").value(0));
            const std::int64_t tokens[] = {
                TestWhisperTokenizer::kStartOfTranscript, *language,
                *task == 1 ? TestWhisperTokenizer::kTranslate : TestWhisperTokenizer::kTranscribe};
            ScriptedOutputs outputs;
            for (const char* name : {"key_cache_prefill", "value_cache_prefill"}) {
              auto cache = MLMultiArray::create({1, embedDim, 1, 3}, MLMultiArrayDataType::float16);
              for (std::int64_t row = 0; row < embedDim; ++row) {
                for (std::int64_t p = 0; p < 3; ++p) {
                  const std::int64_t at[] = {0, row, 0, p};
                  cache->setValue(at, static_cast<double>(tokens[p]));
                }
              }
              outputs[name] = cache;
            }
            return outputs;
          }) {}

std::shared_ptr<platform::ml::MLModel> ScriptedWhisperPrefill::load() const {
  return platform::ml::MLModel::load(url_);
}

ScriptedWhisperFrontEnd::ScriptedWhisperFrontEnd(std::filesystem::path melUrl,
                                                 std::filesystem::path encoderUrl,
                                                 std::int64_t windowSamples,
                                                 std::int64_t encoderFrames)
    : melUrl_(melUrl),
      encoderUrl_(encoderUrl),
      mel_(
          melUrl,
          [&] {
            MLModelDescription description;
            description.inputDescriptions = {
                multiArrayFeature("audio", {windowSamples}, MLMultiArrayDataType::float32)};
            description.outputDescriptions = {multiArrayFeature(
                "melspectrogram_features", {1, 2, 1, 3}, MLMultiArrayDataType::float16)};
            return description;
          }(),
          [](const MLFeatureProvider& input, auto*) {
            const MLMultiArray& audio = inputArray(input, "audio");
            double loudest = 0;
            for (std::int64_t i = 0; i < audio.count(); ++i) {
              loudest = std::max(loudest, std::abs(audio.value(i)));
            }
            return ScriptedOutputs{
                {"melspectrogram_features",
                 MLMultiArray::create({1, 2, 1, 3}, MLMultiArrayDataType::float16, loudest)}};
          }),
      encoder_(
          encoderUrl,
          [&] {
            MLModelDescription description;
            description.inputDescriptions = {multiArrayFeature(
                "melspectrogram_features", {1, 2, 1, 3}, MLMultiArrayDataType::float16)};
            description.outputDescriptions = {
                multiArrayFeature("encoder_output_embeds", {1, kEmbedChannels, 1, encoderFrames},
                                  MLMultiArrayDataType::float16)};
            return description;
          }(),
          [encoderFrames](const MLFeatureProvider& input, auto*) {
            const double code = inputArray(input, "melspectrogram_features").value(0);
            return ScriptedOutputs{{"encoder_output_embeds",
                                    MLMultiArray::create({1, kEmbedChannels, 1, encoderFrames},
                                                         MLMultiArrayDataType::float16, code)}};
          }) {}

std::shared_ptr<platform::ml::MLModel> ScriptedWhisperFrontEnd::loadMel() const {
  return platform::ml::MLModel::load(melUrl_);
}

std::shared_ptr<platform::ml::MLModel> ScriptedWhisperFrontEnd::loadEncoder() const {
  return platform::ml::MLModel::load(encoderUrl_);
}

}  // namespace larkspur::testing
