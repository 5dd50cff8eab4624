#pragma once

#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/asr/parakeet/sliding_window_result.h"
#include "engine/asr/parakeet/tdt_decoder_state.h"
#include "engine/foundation/asr_result.h"
#include "engine/foundation/language.h"

namespace corvane {

// The transcription manager as the sliding-window recognizer uses it: one window decoded against
// the tokens kept so far, with the seam to them repaired, and the text, timings and confidence of
// tokens. ParakeetWindowTranscriber is the one over the Parakeet TDT manager; tests give the
// recognizer scripted answers through the same interface.
class SlidingWindowTranscriber {
 public:
  virtual ~SlidingWindowTranscriber() = default;

  // The sample rate of the audio it transcribes.
  virtual int sampleRate() const = 0;
  // The layers of a fresh decoder state for the loaded models.
  virtual int decoderLayers() const = 0;

  // Decodes one window (at most 240000 samples, starting `frameOffset` encoder frames into the
  // stream) from `decoderState`, which it updates, against `previousTokens` and their stream
  // frames. Throws the decode's errors; a stop request ends it with platform::CancellationError.
  virtual SlidingWindowResult transcribeWindow(std::span<const float> samples,
                                               TdtDecoderState& decoderState,
                                               std::span<const int> previousTokens,
                                               std::span<const int> previousFrames, int frameOffset,
                                               bool isLastChunk, std::optional<Language> language,
                                               std::stop_token stop) = 0;

  virtual std::string convertTokensToText(std::span<const int> tokenIds) const = 0;
  // One timing per token at its stream frame.
  virtual std::vector<TokenTiming> buildTokenTimings(std::span<const int> tokenIds,
                                                     std::span<const int> frames,
                                                     std::span<const float> confidences) const = 0;
  // The window's confidence: low for an empty text, else from the tokens' confidences.
  virtual float calculateConfidence(int tokenCount, bool isEmpty,
                                    std::span<const float> confidences) const = 0;
  // Releases the models.
  virtual void cleanup() = 0;
};

}  // namespace corvane
