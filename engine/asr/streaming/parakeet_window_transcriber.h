#pragma once

#include <memory>

#include "engine/asr/streaming/sliding_window_transcriber.h"

namespace corvane {

class AsrManager;

// The sliding-window recognizer's transcriber over the Parakeet TDT transcription manager.
class ParakeetWindowTranscriber final : public SlidingWindowTranscriber {
 public:
  explicit ParakeetWindowTranscriber(std::shared_ptr<AsrManager> manager);

  AsrManager& manager() const { return *manager_; }

  int sampleRate() const override;
  // One layer for a tdtCtc110m set, two for every other set and without models.
  int decoderLayers() const override;
  SlidingWindowResult transcribeWindow(std::span<const float> samples,
                                       TdtDecoderState& decoderState,
                                       std::span<const int> previousTokens,
                                       std::span<const int> previousFrames, int frameOffset,
                                       bool isLastChunk, std::optional<Language> language,
                                       std::stop_token stop) override;
  std::string convertTokensToText(std::span<const int> tokenIds) const override;
  std::vector<TokenTiming> buildTokenTimings(std::span<const int> tokenIds,
                                             std::span<const int> frames,
                                             std::span<const float> confidences) const override;
  float calculateConfidence(int tokenCount, bool isEmpty,
                            std::span<const float> confidences) const override;
  void cleanup() override;

 private:
  std::shared_ptr<AsrManager> manager_;
};

}  // namespace corvane
