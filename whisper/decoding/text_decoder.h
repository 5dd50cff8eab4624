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

// Runs the Whisper decoder one token per prediction with its key/value caches held outside the
// model: a step costs one fixed-size prediction and a copy of one new position per cache row.
class TextDecoder final : public TextDecoding, public WhisperMLModel {
 public:
  TextDecoder();
  ~TextDecoder() override;

  std::shared_ptr<const WhisperTokenizer> tokenizer() const override { return tokenizer_; }
  // The language filter holds the old tokenizer's language ids, so it goes with it.
  void setTokenizer(std::shared_ptr<const WhisperTokenizer> tokenizer) override {
    tokenizer_ = std::move(tokenizer);
    const std::lock_guard lock(languageFilterMutex_);
    languageLogitsFilter_.reset();
  }
  std::shared_ptr<WhisperMLModel> prefillData() const override { return prefillData_; }
  void setPrefillData(std::shared_ptr<WhisperMLModel> prefill) override {
    prefillData_ = std::move(prefill);
  }
  bool isModelMultilingual() const override { return isModelMultilingual_; }
  void setIsModelMultilingual(bool multilingual) override { isModelMultilingual_ = multilingual; }
  const std::vector<std::shared_ptr<const LogitsFiltering>>& logitsFilters() const override {
    return logitsFilters_;
  }
  void setLogitsFilters(std::vector<std::shared_ptr<const LogitsFiltering>> filters) override {
    logitsFilters_ = std::move(filters);
  }

  // Sizes the loaded model's description declares.
  bool supportsWordTimestamps() const override;
  std::optional<std::int64_t> logitsSize() const override;
  std::optional<std::int64_t> kvCacheEmbedDim() const override;
  std::optional<std::int64_t> kvCacheMaxSequenceLength() const override;
  std::optional<std::int64_t> windowSize() const override;
  std::optional<std::int64_t> embedSize() const override;

  TextDecoderPrediction predictLogits(const MultiArray& inputIds, const MultiArray& cacheLength,
                                      const MultiArray& keyCache, const MultiArray& valueCache,
                                      const MultiArray& kvCacheUpdateMask,
                                      const MultiArray& encoderOutputEmbeds,
                                      const MultiArray& decoderKeyPaddingMask,
                                      std::stop_token stop) override;
  using TextDecoding::predictLogits;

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
  std::shared_ptr<WhisperMLModel> prefillData_;
  bool isModelMultilingual_ = false;
  std::vector<std::shared_ptr<const LogitsFiltering>> logitsFilters_;
  std::shared_ptr<ferrowind::EarlyStopActor> earlyStopActor_;
  std::mutex languageFilterMutex_;
  std::shared_ptr<const LanguageLogitsFilter> languageLogitsFilter_;
  // Last, so that it goes first: no report runs once the decoder is being destroyed.
  std::unique_ptr<ProgressCallbackWorker> progressWorker_;
};

}  // namespace larkspur
