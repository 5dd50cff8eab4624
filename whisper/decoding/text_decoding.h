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

class TokenSampling;
class WhisperTokenizer;

// A caller's view of the tokens so far; false asks the decoder to end the window early.
using TranscriptionCallback = std::function<std::optional<bool>(const TranscriptionProgress&)>;

// What the transcribe task asks of a text decoder. All calls of one run share one decoder
// inputs object, which they advance in place; two runs never share one.
class TextDecoding {
 public:
  virtual ~TextDecoding() = default;

  virtual std::shared_ptr<const WhisperTokenizer> tokenizer() const = 0;
  virtual bool isModelMultilingual() const = 0;

  // Caches, masks and step arrays sized from the model, with `prompt` as the initial prompt.
  virtual DecodingInputs prepareDecoderInputs(std::vector<std::int64_t> prompt) = 0;
  // Builds the start-of-transcript prompt from the options and, where a prefill model allows,
  // fills the first cache positions so that the token loop starts behind them.
  virtual void prefillDecoderInputs(DecodingInputs& inputs,
                                    const std::optional<DecodingOptions>& options,
                                    std::stop_token stop) = 0;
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
};

}  // namespace larkspur
