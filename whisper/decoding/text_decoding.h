#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "whisper/decoding/decoding_options.h"
#include "whisper/decoding/decoding_state.h"
#include "whisper/decoding/transcription_result.h"

namespace larkspur {

class LogitsFiltering;
class TextDecoderInput;
class TokenSampling;
class WhisperMLModel;
class WhisperTokenizer;

// A caller's view of the tokens so far; false asks the decoder to end the window early.
using TranscriptionCallback = std::function<std::optional<bool>(const TranscriptionProgress&)>;

// One prediction's outputs: the logits (float32 [1, 1, V]) and the step's cache updates.
struct TextDecoderPrediction {
  MultiArray logits;
  std::optional<DecodingCache> cache;
};

// What the transcribe task and the facade ask of a text decoder. A decoder of the caller's own
// tells its model's sizes and runs one prediction; preparing the inputs, the start-of-transcript
// prompt and the prefill cache come with the interface, built on those sizes. The facade reads
// the vocabulary size (logitsSize) and the encoder's width to tell which model it loaded, picks
// its tokenizer and sets the decoder's language ability from it. All calls of one run share
// one decoder inputs object, which they advance in place; two runs never share one.
class TextDecoding {
 public:
  virtual ~TextDecoding() = default;

  virtual std::shared_ptr<const WhisperTokenizer> tokenizer() const = 0;
  virtual void setTokenizer(std::shared_ptr<const WhisperTokenizer> tokenizer) = 0;
  // The prefill model's wrapper; none when the model folder has no prefill model.
  virtual std::shared_ptr<WhisperMLModel> prefillData() const = 0;
  virtual void setPrefillData(std::shared_ptr<WhisperMLModel> prefill) = 0;
  virtual bool isModelMultilingual() const = 0;
  virtual void setIsModelMultilingual(bool multilingual) = 0;
  // Filters applied before the built-in ones.
  virtual const std::vector<std::shared_ptr<const LogitsFiltering>>& logitsFilters() const = 0;
  virtual void setLogitsFilters(std::vector<std::shared_ptr<const LogitsFiltering>> filters) = 0;

  // Sizes the loaded model declares (none without a model): whether it gives alignment weights,
  // the vocabulary, the cache's width and length, and the encoder output's frames and width.
  virtual bool supportsWordTimestamps() const = 0;
  virtual std::optional<std::int64_t> logitsSize() const = 0;
  virtual std::optional<std::int64_t> kvCacheEmbedDim() const = 0;
  virtual std::optional<std::int64_t> kvCacheMaxSequenceLength() const = 0;
  virtual std::optional<std::int64_t> windowSize() const = 0;
  virtual std::optional<std::int64_t> embedSize() const = 0;

  // One step; no logits when no model is loaded or the model gave none. Cache updates are
  // absent when the model did not give both of them.
  virtual TextDecoderPrediction predictLogits(
      const MultiArray& inputIds, const MultiArray& cacheLength, const MultiArray& keyCache,
      const MultiArray& valueCache, const MultiArray& kvCacheUpdateMask,
      const MultiArray& encoderOutputEmbeds, const MultiArray& decoderKeyPaddingMask,
      std::stop_token stop) = 0;
  // The same step from the model's input record, for a caller that already holds one.
  TextDecoderPrediction predictLogits(const TextDecoderInput& input, std::stop_token stop);

  // Caches, masks and step arrays sized from the model, with `prompt` as the initial prompt.
  // Throws ferrowind::WhisperError(prepareDecoderInputsFailed) when the model does not declare
  // the cache or encoder sizes.
  virtual DecodingInputs prepareDecoderInputs(std::vector<std::int64_t> prompt);
  // Builds the start-of-transcript prompt from the options and, where a prefill model allows,
  // fills the first cache positions so that the token loop starts behind them. Throws
  // WhisperError(tokenizerUnavailable) without a tokenizer, and WhisperError(prefillFailed) for a
  // prefill cache longer than the decoder's.
  virtual void prefillDecoderInputs(DecodingInputs& inputs,
                                    const std::optional<DecodingOptions>& options,
                                    std::stop_token stop);
  // The prefill model's cache for a task flag and a language token; none without the model.
  virtual std::optional<DecodingCache> prefillKVCache(const MultiArray& task,
                                                      const MultiArray& language,
                                                      std::stop_token stop);

  // The language spoken in one window, from one prediction; leaves caches and masks as it
  // found them.
  virtual DecodingResult detectLanguage(const MultiArray& encoderOutput, DecodingInputs& inputs,
                                        TokenSampling& sampler, const DecodingOptions& options,
                                        float temperature, std::stop_token stop) = 0;
  // The tokens of one window.
  virtual DecodingResult decodeText(const MultiArray& encoderOutput, DecodingInputs& inputs,
                                    TokenSampling& sampler, const DecodingOptions& options,
                                    const TranscriptionCallback& callback,
                                    std::stop_token stop) = 0;

  // The forms that answer with a list, one result per decoded sequence. A decoder that follows
  // one sequence per window answers with a list of one.
  std::vector<DecodingResult> detectLanguageResults(const MultiArray& encoderOutput,
                                                    DecodingInputs& inputs, TokenSampling& sampler,
                                                    const DecodingOptions& options,
                                                    float temperature, std::stop_token stop);
  std::vector<DecodingResult> decodeTextResults(const MultiArray& encoderOutput,
                                                DecodingInputs& inputs, TokenSampling& sampler,
                                                const DecodingOptions& options,
                                                const TranscriptionCallback& callback,
                                                std::stop_token stop);
};

}  // namespace larkspur
