#include "whisper/decoding/text_decoder.h"

#include <algorithm>
#include <cmath>

#include "platform/error/stop_check.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "whisper/core/model_utilities.h"
#include "whisper/decoding/logits_filters.h"
#include "whisper/decoding/model_features.h"
#include "whisper/decoding/progress_callback_worker.h"
#include "whisper/decoding/whisper_tokenizer.h"

namespace larkspur {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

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
