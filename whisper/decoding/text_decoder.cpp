#include "whisper/decoding/text_decoder.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/error/stop_check.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "whisper/core/logging.h"
#include "whisper/core/ml_multi_array_helpers.h"
#include "whisper/core/model_utilities.h"
#include "whisper/core/whisper_error.h"
#include "whisper/decoding/kv_cache_update.h"
#include "whisper/decoding/logits_filters.h"
#include "whisper/decoding/model_features.h"
#include "whisper/decoding/progress_callback_worker.h"
#include "whisper/decoding/whisper_tokenizer.h"

namespace larkspur {
namespace {

using ferrowind::WhisperError;
using ferrowind::WhisperErrorKind;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr float kMaskedPosition = -10000.0f;

// The filters and the sampler read float32 [1, 1, V] logits with a unit stride; a model that
// gives float16 or padded logits gets them converted once per step.
MultiArray float32Logits(MultiArray logits) {
  if (!logits || (logits->dataType() == MLMultiArrayDataType::float32 && logits->isPacked())) {
    return logits;
  }
  auto converted = MLMultiArray::create({1, 1, logits->count()}, MLMultiArrayDataType::float32);
  float* values = converted->data<float>();
  for (std::int64_t i = 0; i < logits->count(); ++i) {
    values[i] = static_cast<float>(logits->value(i));
  }
  return converted;
}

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

TextDecoder::TextDecoder()
    : earlyStopActor_(std::make_shared<ferrowind::EarlyStopActor>()),
      progressWorker_(std::make_unique<ProgressCallbackWorker>()) {}

TextDecoder::~TextDecoder() = default;

bool TextDecoder::supportsWordTimestamps() const {
  return ferrowind::ModelUtilities::outputDimension(model(), "alignment_heads_weights", 0)
      .has_value();
}

std::optional<std::int64_t> TextDecoder::logitsSize() const {
  return ferrowind::ModelUtilities::outputDimension(model(), "logits", 2);
}

std::optional<std::int64_t> TextDecoder::kvCacheEmbedDim() const {
  return ferrowind::ModelUtilities::inputDimension(model(), "key_cache", 1);
}

std::optional<std::int64_t> TextDecoder::kvCacheMaxSequenceLength() const {
  return ferrowind::ModelUtilities::inputDimension(model(), "key_cache", 3);
}

std::optional<std::int64_t> TextDecoder::windowSize() const {
  return ferrowind::ModelUtilities::inputDimension(model(), "encoder_output_embeds", 3);
}

std::optional<std::int64_t> TextDecoder::embedSize() const {
  return ferrowind::ModelUtilities::inputDimension(model(), "encoder_output_embeds", 1);
}

DecodingInputs TextDecoder::prepareDecoderInputs(std::vector<std::int64_t> prompt) {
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

void TextDecoder::prefillDecoderInputs(DecodingInputs& inputs,
                                       const std::optional<DecodingOptions>& options,
                                       std::stop_token stop) {
  const auto heldTokenizer = tokenizer_;
  if (!heldTokenizer) {
    throw WhisperError(WhisperErrorKind::tokenizerUnavailable, "Tokenizer is unavailable");
  }
  const SpecialTokens& special = heldTokenizer->specialTokens();
  std::vector<std::int64_t> prompt{special.startOfTranscriptToken};
  std::int64_t languageToken = special.englishToken;
  std::int64_t taskToken = special.transcribeToken;
  if (options) {
    if (isModelMultilingual_) {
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
      options && options->usePrefillCache && prefillData_ && !options->promptTokens;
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

std::optional<DecodingCache> TextDecoder::prefillKVCache(const MultiArray& task,
                                                         const MultiArray& language,
                                                         std::stop_token stop) {
  const auto prefill = prefillData_;
  const auto prefillModel = prefill ? prefill->model() : nullptr;
  if (!prefillModel) return std::nullopt;
  platform::throwIfStopped(stop);
  const TextDecoderCachePrefillInput input(task, language);
  const TextDecoderCachePrefillOutput output(prefillModel->prediction(input));
  return DecodingCache{output.key_cache_prefill(), output.value_cache_prefill(), nullptr};
}

TextDecoderPrediction TextDecoder::predictLogits(
    const MultiArray& inputIds, const MultiArray& cacheLength, const MultiArray& keyCache,
    const MultiArray& valueCache, const MultiArray& kvCacheUpdateMask,
    const MultiArray& encoderOutputEmbeds, const MultiArray& decoderKeyPaddingMask,
    std::stop_token stop) {
  const auto heldModel = model();
  if (!heldModel) return {};
  platform::throwIfStopped(stop);
  const TextDecoderInput input(inputIds, cacheLength, keyCache, valueCache, kvCacheUpdateMask,
                               encoderOutputEmbeds, decoderKeyPaddingMask);
  const TextDecoderOutput output(heldModel->prediction(input));
  TextDecoderPrediction prediction;
  prediction.logits = float32Logits(output.logits());
  MultiArray keyUpdates = output.optional("key_cache_updates");
  MultiArray valueUpdates = output.optional("value_cache_updates");
  if (keyUpdates && valueUpdates) {
    prediction.cache = DecodingCache{std::move(keyUpdates), std::move(valueUpdates),
                                     output.alignment_heads_weights()};
  }
  return prediction;
}

std::vector<std::shared_ptr<const LogitsFiltering>> TextDecoder::createLogitsFilters(
    const DecodingOptions& options, std::int64_t /*prefilledIndex*/,
    std::int64_t initialPromptIndex, const WhisperTokenizer& tokenizer) const {
  std::vector<std::shared_ptr<const LogitsFiltering>> filters = logitsFilters_;
  const SpecialTokens& special = tokenizer.specialTokens();
  if (options.suppressBlank) {
    // The first sampled token sits right after the whole initial prompt, whether or not part of
    // it was prefilled: the filter only acts on a token list of exactly that length.
    filters.push_back(std::make_shared<SuppressBlankFilter>(special, initialPromptIndex));
  }
  if (!options.supressTokens.empty()) {
    std::vector<std::int64_t> suppressed;
    for (const std::int64_t token : options.supressTokens) {
      if (token >= 0 && token < special.specialTokenBegin) suppressed.push_back(token);
    }
    filters.push_back(std::make_shared<SuppressTokensFilter>(std::move(suppressed)));
  }
  if (!options.withoutTimestamps) {
    std::optional<std::int64_t> maxInitialTimestampIndex;
    if (options.maxInitialTimestamp && !std::isnan(*options.maxInitialTimestamp)) {
      // Beyond the window's 1500 steps the limit no longer restricts anything.
      const double steps =
          std::clamp(static_cast<double>(*options.maxInitialTimestamp) / 0.02, 0.0, 1500.0);
      maxInitialTimestampIndex = static_cast<std::int64_t>(steps);
    }
    filters.push_back(std::make_shared<TimestampRulesFilter>(
        special, initialPromptIndex, maxInitialTimestampIndex, isModelMultilingual_));
  }
  return filters;
}

std::shared_ptr<const LanguageLogitsFilter> TextDecoder::languageFilter(
    const WhisperTokenizer& tokenizer, std::int64_t logitsDim) {
  const std::lock_guard lock(languageFilterMutex_);
  if (!languageLogitsFilter_) {
    languageLogitsFilter_ =
        std::make_shared<LanguageLogitsFilter>(tokenizer.allLanguageTokens(), logitsDim, 0);
  }
  return languageLogitsFilter_;
}

void TextDecoder::unloadModel() {
  WhisperMLModel::unloadModel();
  prefillData_.reset();
  const std::lock_guard lock(languageFilterMutex_);
  languageLogitsFilter_.reset();
}

}  // namespace larkspur
