#include "engine/asr/streaming/parakeet_window_transcriber.h"

#include "engine/asr/parakeet/asr_manager.h"
#include "engine/asr/parakeet/asr_model_version.h"

namespace corvane {

ParakeetWindowTranscriber::ParakeetWindowTranscriber(std::shared_ptr<AsrManager> manager)
    : manager_(std::move(manager)) {}

int ParakeetWindowTranscriber::sampleRate() const { return manager_->config().sampleRate; }

int ParakeetWindowTranscriber::decoderLayers() const {
  const auto models = manager_->asrModels();
  return models ? corvane::decoderLayers(models->version()) : 2;
}

SlidingWindowResult ParakeetWindowTranscriber::transcribeWindow(
    std::span<const float> samples, TdtDecoderState& decoderState,
    std::span<const int> previousTokens, std::span<const int> previousFrames, int frameOffset,
    bool isLastChunk, std::optional<Language> language, std::stop_token stop) {
  return manager_->transcribeSlidingWindow(samples, decoderState, previousTokens, previousFrames,
                                           frameOffset, isLastChunk, language, std::move(stop));
}

std::string ParakeetWindowTranscriber::convertTokensToText(std::span<const int> tokenIds) const {
  return manager_->convertTokensToText(tokenIds);
}

std::vector<TokenTiming> ParakeetWindowTranscriber::buildTokenTimings(
    std::span<const int> tokenIds, std::span<const int> frames,
    std::span<const float> confidences) const {
  return manager_->buildTokenTimings(tokenIds, frames, confidences, {});
}

float ParakeetWindowTranscriber::calculateConfidence(int tokenCount, bool isEmpty,
                                                     std::span<const float> confidences) const {
  return manager_->calculateConfidence(tokenCount, isEmpty, confidences);
}

void ParakeetWindowTranscriber::cleanup() { manager_->cleanup(); }

}  // namespace corvane
