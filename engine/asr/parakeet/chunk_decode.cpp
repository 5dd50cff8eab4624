// Decoding on a recognizer: one chunk, or one seam-gap window, from a fresh decoder state.
#include <utility>

#include "engine/asr/parakeet/asr_manager.h"
#include "engine/asr/parakeet/chunk_processor.h"
#include "engine/asr/parakeet/tdt_decoder_state.h"
#include "engine/foundation/asr_error.h"

namespace corvane {
namespace {

constexpr std::int64_t frame = ChunkProcessor::samplesPerFrame;

// The token lists of a pass; a pass that saw no encoder frame yields nothing.
ChunkProcessor::DecodedTokens decodedTokens(AsrManager::InferenceResult result) {
  ChunkProcessor::DecodedTokens decoded;
  if (result.hypothesis.ySequence.empty() || result.encoderSequenceLength == 0) return decoded;
  decoded.tokenIds = std::move(result.hypothesis.ySequence);
  decoded.timestamps = std::move(result.hypothesis.timestamps);
  decoded.confidences = std::move(result.hypothesis.tokenConfidences);
  decoded.durations = std::move(result.hypothesis.tokenDurations);
  return decoded;
}

}  // namespace

ChunkProcessor::TaskResult ChunkProcessor::decodeChunk(
    std::vector<float> samples, int decoderLayers, std::int64_t contextSamples,
    std::int64_t globalSampleOffset, bool isLastChunk, AsrManager& worker,
    std::int64_t bufferLength, std::optional<Language> language,
    std::optional<std::int64_t> warmStartFrame, int chunkIndex, int workerIndex,
    std::stop_token stop) const {
  TdtDecoderState decoderState(decoderLayers);
  if (samples.empty()) return {chunkIndex, {}, workerIndex};
  const auto count = static_cast<std::int64_t>(samples.size());
  if (count < bufferLength) samples.resize(static_cast<std::size_t>(bufferLength), 0.0f);

  AsrManager::InferencePassOptions options;
  options.validSampleCount = static_cast<int>(count);
  options.actualAudioFrames = static_cast<int>((count - contextSamples + frame - 1) / frame);
  options.contextFrameAdjustment = static_cast<int>(contextSamples / frame);
  options.isLastChunk = isLastChunk;
  options.globalFrameOffset = static_cast<int>(globalSampleOffset / frame);
  options.language = language;
  if (warmStartFrame) {
    options.emitFromGlobalFrame = static_cast<int>(*warmStartFrame);
    options.startFrameOverride = 0;
  }
  const auto tokens = zipTokens(decodedTokens(
      worker.decodeWithLengthPolicyRetry(samples, options, decoderState, std::move(stop))));
  if (!tokens) {
    throw ASRError::processingFailed("Token, timestamp, and confidence arrays are misaligned");
  }
  return {chunkIndex, *tokens, workerIndex};
}

std::vector<ChunkToken> ChunkProcessor::repairSeamGaps(
    std::vector<ChunkToken> tokens, AsrManager& worker, int decoderLayers,
    std::int64_t maxChunkSamples, const std::optional<WordBoundarySet>& wordBoundaries,
    const Vocabulary& vocabulary, double minGapSeconds, float threshold,
    std::optional<Language> language, std::stop_token stop) const {
  const SeamWindowDecoder decodeWindow = [&](const SeamWindow& window) {
    TdtDecoderState decoderState(decoderLayers);
    AsrManager::InferencePassOptions options;
    options.validSampleCount = window.validSampleCount;
    options.actualAudioFrames = window.frames;
    options.contextFrameAdjustment = 0;
    options.isLastChunk = window.isLastChunk;
    options.globalFrameOffset = window.globalFrameOffset;
    options.language = language;
    return decodedTokens(
        worker.decodeWithLengthPolicyRetry(window.samples, options, decoderState, stop));
  };
  return repairSeamGaps(std::move(tokens), decodeWindow, maxChunkSamples, wordBoundaries,
                        vocabulary, minGapSeconds, threshold);
}

}  // namespace corvane
