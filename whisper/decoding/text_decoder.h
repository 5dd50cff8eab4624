#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "whisper/core/early_stop_actor.h"
#include "whisper/decoding/text_decoding.h"
#include "whisper/decoding/whisper_ml_model.h"

namespace larkspur {

class LanguageLogitsFilter;
class LogitsFiltering;
class ProgressCallbackWorker;

// The model that turns a task flag and a language token into the cache of the first prompt
// positions.
class TextDecoderContextPrefill final : public WhisperMLModel {};

// One prediction's outputs: the logits (float32 [1, 1, V]) and the step's cache updates.
struct TextDecoderPrediction {
  MultiArray logits;
  std::optional<DecodingCache> cache;
};

// Runs the Whisper decoder one token per prediction with its key/value caches held outside the
// model: a step costs one fixed-size prediction and a copy of one new position per cache row.
class TextDecoder final : public TextDecoding, public WhisperMLModel {
 public:
  TextDecoder();
  ~TextDecoder() override;

  std::shared_ptr<const WhisperTokenizer> tokenizer() const override { return tokenizer_; }
  // The language filter holds the old tokenizer's language ids, so it goes with it.
  void setTokenizer(std::shared_ptr<const WhisperTokenizer> tokenizer) {
    tokenizer_ = std::move(tokenizer);
    const std::lock_guard lock(languageFilterMutex_);
    languageLogitsFilter_.reset();
  }
  std::shared_ptr<TextDecoderContextPrefill> prefillData() const { return prefillData_; }
  void setPrefillData(std::shared_ptr<TextDecoderContextPrefill> prefill) {
    prefillData_ = std::move(prefill);
  }
  bool isModelMultilingual() const override { return isModelMultilingual_; }
  void setIsModelMultilingual(bool multilingual) { isModelMultilingual_ = multilingual; }
  // Filters applied before the built-in ones.
  const std::vector<std::shared_ptr<const LogitsFiltering>>& logitsFilters() const {
    return logitsFilters_;
  }
  void setLogitsFilters(std::vector<std::shared_ptr<const LogitsFiltering>> filters) {
    logitsFilters_ = std::move(filters);
  }

  // Sizes the loaded model declares (none without a model).
  bool supportsWordTimestamps() const;
  std::optional<std::int64_t> logitsSize() const;
  std::optional<std::int64_t> kvCacheEmbedDim() const;
  std::optional<std::int64_t> kvCacheMaxSequenceLength() const;
  std::optional<std::int64_t> windowSize() const;
  std::optional<std::int64_t> embedSize() const;

  // Throws WhisperError(prepareDecoderInputsFailed) when the model does not declare the cache
  // or encoder sizes.
  DecodingInputs prepareDecoderInputs(std::vector<std::int64_t> prompt) override;
  // Throws WhisperError(tokenizerUnavailable) without a tokenizer, and
  // WhisperError(prefillFailed) for a prefill cache longer than the decoder's.
  void prefillDecoderInputs(DecodingInputs& inputs, const std::optional<DecodingOptions>& options,
                            std::stop_token stop) override;
  // The prefill model's cache for a task flag and a language token; none without the model.
  std::optional<DecodingCache> prefillKVCache(const MultiArray& task, const MultiArray& language,
                                              std::stop_token stop);

  // One step; no logits when no model is loaded or the model gave none. Cache updates are
  // absent when the model did not give both of them.
  TextDecoderPrediction predictLogits(const MultiArray& inputIds, const MultiArray& cacheLength,
                                      const MultiArray& keyCache, const MultiArray& valueCache,
                                      const MultiArray& kvCacheUpdateMask,
                                      const MultiArray& encoderOutputEmbeds,
                                      const MultiArray& decoderKeyPaddingMask,
                                      std::stop_token stop);

  DecodingResult detectLanguage(const MultiArray& encoderOutput, DecodingInputs& inputs,
                                TokenSampling& sampler, const DecodingOptions& options,
                                float temperature, std::stop_token stop) override;
  DecodingResult decodeText(const MultiArray& encoderOutput, DecodingInputs& inputs,
                            TokenSampling& sampler, const DecodingOptions& options,
                            const TranscriptionCallback& callback, std::stop_token stop) override;

  // The window's filters: the caller's, then blank suppression, the options' suppressed tokens
  // and the timestamp rules, in that order.
  std::vector<std::shared_ptr<const LogitsFiltering>> createLogitsFilters(
      const DecodingOptions& options, std::int64_t prefilledIndex, std::int64_t initialPromptIndex,
      const WhisperTokenizer& tokenizer) const;

  // Also drops the prefill model and the language filter made for the old vocabulary.
  void unloadModel() override;

 private:
  std::shared_ptr<const LanguageLogitsFilter> languageFilter(const WhisperTokenizer& tokenizer,
                                                             std::int64_t logitsDim);

  std::shared_ptr<const WhisperTokenizer> tokenizer_;
  std::shared_ptr<TextDecoderContextPrefill> prefillData_;
  bool isModelMultilingual_ = false;
  std::vector<std::shared_ptr<const LogitsFiltering>> logitsFilters_;
  std::shared_ptr<ferrowind::EarlyStopActor> earlyStopActor_;
  std::mutex languageFilterMutex_;
  std::shared_ptr<const LanguageLogitsFilter> languageLogitsFilter_;
  // Last, so that it goes first: no report runs once the decoder is being destroyed.
  std::unique_ptr<ProgressCallbackWorker> progressWorker_;
};

}  // namespace larkspur
