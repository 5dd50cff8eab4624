#include "whisper/decoding/text_decoding.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/error/stop_check.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "whisper/core/logging.h"
#include "whisper/core/ml_multi_array_helpers.h"
#include "whisper/core/whisper_error.h"
#include "whisper/decoding/kv_cache_update.h"
#include "whisper/decoding/model_features.h"
#include "whisper/decoding/whisper_ml_model.h"
#include "whisper/decoding/whisper_tokenizer.h"

namespace larkspur {
namespace {

using ferrowind::WhisperError;
using ferrowind::WhisperErrorKind;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr float kMaskedPosition = -10000.0f;

std::int64_t tokenOrFallback(const WhisperTokenizer& tokenizer, const std::string& text,
                             std::int64_t fallback) {
  return tokenizer.convertTokenToId(text).value_or(fallback);
}

// The last `limit` tokens of a list, keeping only ordinary text tokens.
std::vector<std::int64_t> lastTextTokens(const std::vector<std::int64_t>& tokens, std::size_t limit,
                                         std::int64_t specialTokenBegin) {
  const std::size_t first = tokens.size() > limit ? tokens.size() - limit : 0;
  std::vector<std::int64_t> kept;
  for (std::size_t i = first; i < tokens.size(); ++i) {
    if (tokens[i] < specialTokenBegin) kept.push_back(tokens[i]);
  }
  return kept;
}

}  // namespace

TextDecoderPrediction TextDecoding::predictLogits(const TextDecoderInput& input,
                                                  std::stop_token stop) {
  return predictLogits(input.input_ids, input.cache_length, input.key_cache, input.value_cache,
                       input.kv_cache_update_mask, input.encoder_output_embeds,
                       input.decoder_key_padding_mask, std::move(stop));
}

std::vector<DecodingResult> TextDecoding::detectLanguageResults(
    const MultiArray& encoderOutput, DecodingInputs& inputs, TokenSampling& sampler,
    const DecodingOptions& options, float temperature, std::stop_token stop) {
  std::vector<DecodingResult> results;
  results.push_back(
      detectLanguage(encoderOutput, inputs, sampler, options, temperature, std::move(stop)));
  return results;
}

std::vector<DecodingResult> TextDecoding::decodeTextResults(
    const MultiArray& encoderOutput, DecodingInputs& inputs, TokenSampling& sampler,
    const DecodingOptions& options, const TranscriptionCallback& callback, std::stop_token stop) {
  std::vector<DecodingResult> results;
  results.push_back(decodeText(encoderOutput, inputs, sampler, options, callback, std::move(stop)));
  return results;
}

DecodingInputs TextDecoding::prepareDecoderInputs(std::vector<std::int64_t> prompt) {
  const auto embedDim = kvCacheEmbedDim();
  if (!embedDim) {
    throw WhisperError(WhisperErrorKind::prepareDecoderInputsFailed,
                       "Unable to determine kvCacheEmbedDim");
  }
  const auto maxSequenceLength = kvCacheMaxSequenceLength();
  if (!maxSequenceLength) {
    throw WhisperError(WhisperErrorKind::prepareDecoderInputsFailed,
                       "Unable to determine kvCacheMaxSequenceLength");
  }
  const auto encoderFrames = windowSize();
  if (!encoderFrames) {
    throw WhisperError(WhisperErrorKind::prepareDecoderInputsFailed,
                       "Unable to determine encoderOutputDim");
  }
  const std::int64_t e = *embedDim;
  const std::int64_t s = *maxSequenceLength;
  using ferrowind::initFilled;
  auto inputIds = initFilled({1}, MLMultiArrayDataType::int32, std::int32_t{0});
  auto cacheLength = initFilled({1}, MLMultiArrayDataType::int32, std::int32_t{0});
  auto keyCache = initFilled({1, e, 1, s}, MLMultiArrayDataType::float16, 0.0f);
  auto valueCache = initFilled({1, e, 1, s}, MLMultiArrayDataType::float16, 0.0f);
  auto alignmentWeights = initFilled({s, *encoderFrames}, MLMultiArrayDataType::float16, 0.0f);
  auto kvCacheUpdateMask = initFilled({1, s}, MLMultiArrayDataType::int32, std::int32_t{0});
  auto decoderKeyPaddingMask = initFilled({1, s}, MLMultiArrayDataType::float16, kMaskedPosition);
  kvCacheUpdateMask->setValue(0, 1);
  decoderKeyPaddingMask->setValue(0, 0);
  auto prefillKeyCache = MLMultiArray::create({1, e, 1, s}, MLMultiArrayDataType::float16);
  auto prefillValueCache = MLMultiArray::create({1, e, 1, s}, MLMultiArrayDataType::float16);
  return DecodingInputs(std::move(prompt), std::move(inputIds), std::move(cacheLength),
                        std::move(keyCache), std::move(valueCache), std::move(alignmentWeights),
                        std::move(kvCacheUpdateMask), std::move(decoderKeyPaddingMask),
                        std::move(prefillKeyCache), std::move(prefillValueCache));
}

void TextDecoding::prefillDecoderInputs(DecodingInputs& inputs,
                                        const std::optional<DecodingOptions>& options,
                                        std::stop_token stop) {
  const auto heldTokenizer = tokenizer();
  if (!heldTokenizer) {
    throw WhisperError(WhisperErrorKind::tokenizerUnavailable, "Tokenizer is unavailable");
  }
  const SpecialTokens& special = heldTokenizer->specialTokens();
  std::vector<std::int64_t> prompt{special.startOfTranscriptToken};
  std::int64_t languageToken = special.englishToken;
  std::int64_t taskToken = special.transcribeToken;
  if (options) {
    if (isModelMultilingual()) {
      languageToken = tokenOrFallback(
          *heldTokenizer, "<|" + options->language.value_or("en") + "|>", special.englishToken);
      prompt.push_back(languageToken);
      taskToken =
          tokenOrFallback(*heldTokenizer, "<|" + std::string(description(options->task)) + "|>",
                          special.transcribeToken);
      prompt.push_back(taskToken);
    }
    prompt.push_back(options->withoutTimestamps ? special.noTimestampsToken
                                                : special.timeTokenBegin);
    if (options->promptTokens) {
      std::vector<std::int64_t> withContext{special.startOfPreviousToken};
      const auto kept = lastTextTokens(*options->promptTokens, 111, special.specialTokenBegin);
      withContext.insert(withContext.end(), kept.begin(), kept.end());
      withContext.insert(withContext.end(), prompt.begin(), prompt.end());
      prompt = std::move(withContext);
    }
    if (options->prefixTokens) {
      const auto kept = lastTextTokens(*options->prefixTokens, 112, special.specialTokenBegin);
      prompt.insert(prompt.end(), kept.begin(), kept.end());
    }
  }
  inputs.initialPrompt = prompt;

  const bool usePrefillCache =
      options && options->usePrefillCache && prefillData() && !options->promptTokens;
  if (!usePrefillCache) {
    inputs.kvCacheUpdateMask->setValue(0, 0);
    inputs.decoderKeyPaddingMask->setValue(0, 0);
    inputs.kvCacheUpdateMask->setValue(0, 1);
    return;
  }

  const std::vector<std::int64_t> taskFlag{taskToken != special.transcribeToken ? 1 : 0};
  const std::vector<std::int64_t> language{languageToken};
  const auto cache = prefillKVCache(ferrowind::fromIntArray(taskFlag, 1),
                                    ferrowind::fromIntArray(language, 1), stop);
  if (!cache) {
    ferrowind::Logging::error("Unable to prefill cache");
    return;
  }
  const std::int64_t prefilled = cache->keyCache->shape().at(3);
  const std::int64_t positions = inputs.kvCacheUpdateMask->shape().back();
  // The loop's first step writes at the position after the prefilled ones, so that one must
  // still be inside the masks.
  if (prefilled >= positions) {
    throw WhisperError(WhisperErrorKind::prefillFailed,
                       "Prefill cache is longer than the decoder's cache");
  }
  inputs.prefillKeyCache = cache->keyCache;
  inputs.prefillValueCache = cache->valueCache;
  const auto start = std::find(prompt.begin(), prompt.end(), special.startOfTranscriptToken);
  const std::int64_t insertAt = start == prompt.end() ? 0 : start - prompt.begin();
  updateKVCache(*inputs.keyCache, *inputs.prefillKeyCache, *inputs.valueCache,
                *inputs.prefillValueCache, insertAt);
  inputs.cacheLength->setValue(0, static_cast<double>(prefilled));
  for (std::int64_t i = 0; i <= prefilled; ++i) {
    inputs.kvCacheUpdateMask->setValue(i, 0);
    inputs.decoderKeyPaddingMask->setValue(i, 0);
  }
  inputs.kvCacheUpdateMask->setValue(prefilled, 1);
}

std::optional<DecodingCache> TextDecoding::prefillKVCache(const MultiArray& task,
                                                          const MultiArray& language,
                                                          std::stop_token stop) {
  const auto prefill = prefillData();
  const auto prefillModel = prefill ? prefill->model() : nullptr;
  if (!prefillModel) return std::nullopt;
  platform::throwIfStopped(stop);
  const TextDecoderCachePrefillInput input(task, language);
  const TextDecoderCachePrefillOutput output(prefillModel->prediction(input));
  return DecodingCache{output.key_cache_prefill(), output.value_cache_prefill(), nullptr};
}

}  // namespace larkspur
