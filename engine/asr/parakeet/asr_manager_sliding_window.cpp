#include <algorithm>

#include "engine/asr/parakeet/asr_manager.h"
#include "engine/asr/parakeet/asr_manager_installed.h"

namespace corvane {

namespace {

// Decoding restarts this many frames before the anchor so the network hears the lead-in.
constexpr int restartLeadFrames = 5;

std::vector<std::string> piecesOf(std::span<const int> ids, const ParakeetVocabulary& vocabulary) {
  std::vector<std::string> pieces;
  pieces.reserve(ids.size());
  for (const int id : ids) {
    const auto piece = vocabulary.find(id);
    pieces.push_back(piece != vocabulary.end() ? piece->second : std::string());
  }
  return pieces;
}

std::vector<int> shifted(std::span<const int> frames, int offset) {
  std::vector<int> global(frames.begin(), frames.end());
  for (int& frame : global) frame += offset;
  return global;
}

template <typename T>
void dropLeading(std::vector<T>& values, std::size_t count) {
  values.erase(values.begin(),
               values.begin() + static_cast<std::ptrdiff_t>(std::min(count, values.size())));
}

}  // namespace

WindowSeam::Result AsrManager::dedupeWindowSeam(const WindowSeam::Window& window,
                                                std::span<const int> previousTokens,
                                                std::optional<std::span<const int>> previousFrames,
                                                const WindowSeam::Context& context) const {
  using namespace WindowSeam;
  const auto current = installed();
  Result result{window.tokens, window.frames, window.confidences, 0};

  std::span<const int> referenceTokens = previousTokens;
  std::optional<std::span<const int>> referenceFrames = previousFrames;
  if (context.kind == ContextKind::wordStart && previousFrames) {
    const auto currentPieces = piecesOf(window.tokens, *current->vocabulary);
    const auto previousPieces = piecesOf(previousTokens, *current->vocabulary);
    const auto suppressedPieces = piecesOf(window.suppressedTokens, *current->vocabulary);
    const auto currentGlobal = shifted(window.frames, window.globalFrameOffset);
    const auto suppressedGlobal = shifted(window.suppressedFrames, window.globalFrameOffset);
    const WordSeamResolution resolution = resolveWordSeam({
        .previousTokens = previousTokens,
        .previousFrames = *previousFrames,
        .previousPieces = previousPieces,
        .anchorIndex = context.anchorIndex,
        .currentTokens = window.tokens,
        .currentFrames = currentGlobal,
        .currentPieces = currentPieces,
        .suppressedPieces = suppressedPieces,
        .suppressedFrames = suppressedGlobal,
    });
    const auto dropped = static_cast<std::size_t>(resolution.droppedCurrentCount);
    dropLeading(result.tokens, dropped);
    dropLeading(result.frames, dropped);
    dropLeading(result.confidences, dropped);
    const auto anchor = static_cast<std::size_t>(std::max(context.anchorIndex, 0));
    referenceTokens = previousTokens.first(std::min(anchor, previousTokens.size()));
    referenceFrames = previousFrames->first(std::min(anchor, previousFrames->size()));
    result.droppedPreviousTokenCount = resolution.withdrawnPreviousCount;
    if (resolution.withdrawnPreviousCount > 0 || resolution.droppedCurrentCount > 0) {
      logger_.debug("Window seam: dropped " + std::to_string(resolution.withdrawnPreviousCount) +
                    " trailing previous token(s), " +
                    std::to_string(resolution.droppedCurrentCount) + " leading current token(s)");
    }
  }

  if (referenceTokens.empty() || result.tokens.empty()) return result;
  std::optional<std::vector<int>> currentGlobal;
  if (referenceFrames) currentGlobal = shifted(result.frames, window.globalFrameOffset);
  const int tolerance =
      context.kind == ContextKind::none ? tokenFrameToleranceWithoutContext : tokenFrameTolerance;

  std::size_t dropped = 0;
  if (referenceTokens.back() == result.tokens.front() &&
      current->punctuationTokenIds.contains(result.tokens.front())) {
    dropped = 1;
  }
  const std::vector<TimedToken> previous = timedTokens(referenceTokens, referenceFrames);
  const std::span<const int> remainingIds = std::span<const int>(result.tokens).subspan(dropped);
  std::optional<std::span<const int>> remainingFrames;
  if (currentGlobal) remainingFrames = std::span<const int>(*currentGlobal).subspan(dropped);
  const std::vector<TimedToken> next = timedTokens(remainingIds, remainingFrames);
  const TokenMatch match = [tolerance](const TimedToken& a, const TimedToken& b) {
    return timedTokensMatch(a, b, tolerance);
  };

  if (const auto overlap =
          findExactSuffixPrefixOverlap(previous, next, exactOverlapMaxLength, match)) {
    logger_.debug("Found exact suffix-prefix overlap of length " + std::to_string(*overlap));
    dropped += static_cast<std::size_t>(*overlap);
  } else {
    const int boundary = std::max(config_.tdtConfig.boundarySearchFrames, 0);
    const int maxLength =
        std::min(static_cast<int>(referenceTokens.size()), duplicateSequenceMaxLength);
    if (const auto duplicate =
            findDuplicateTokenSequence(previous, next, maxLength, boundary, match)) {
      logger_.debug("Found duplicate sequence length=" + std::to_string(duplicate->length) +
                    " at currStart=" + std::to_string(duplicate->currentStart) +
                    " (boundarySearch=" + std::to_string(boundary) + ")");
      dropped += static_cast<std::size_t>(duplicate->currentStart + duplicate->length);
    }
  }
  dropLeading(result.tokens, dropped);
  dropLeading(result.frames, dropped);
  dropLeading(result.confidences, dropped);
  return result;
}

AsrManager::SlidingWindowResult AsrManager::transcribeSlidingWindow(
    std::span<const float> samples, TdtDecoderState& decoderState,
    std::span<const int> previousTokens, std::optional<std::span<const int>> previousFrames,
    int globalFrameOffset, bool isLastChunk, std::optional<Language> language,
    std::stop_token stop) {
  std::vector<float> window(samples.begin(), samples.end());
  const int validLength = padToWholeFrames(window, previousTokens.empty());
  if (window.size() < static_cast<std::size_t>(windowSamples)) window.resize(windowSamples, 0.0f);

  const auto current = installed();
  WindowSeam::Context context;
  std::optional<int> anchorFrame;
  if (previousFrames && !previousTokens.empty()) {
    const auto previousPieces = piecesOf(previousTokens, *current->vocabulary);
    const auto wordStart = previousFrames->size() == previousTokens.size()
                               ? WindowSeam::lastWordStartIndex(previousPieces)
                               : std::nullopt;
    if (wordStart) {
      context = {WindowSeam::ContextKind::wordStart, static_cast<int>(*wordStart)};
      anchorFrame = (*previousFrames)[*wordStart];
    } else {
      context = {WindowSeam::ContextKind::lastToken, 0};
      anchorFrame = previousFrames->empty() ? 0 : previousFrames->back();
    }
  }

  InferencePassOptions options;
  options.validSampleCount = validLength;
  options.isLastChunk = isLastChunk;
  options.language = language;
  if (anchorFrame) {
    // With context every window starts from silence and re-decodes the stretch before the
    // anchor to warm the network up; the tokens of that stretch come back as suppressed.
    const int layers = current->asrModels ? decoderLayers(current->asrModels->version()) : 2;
    decoderState = TdtDecoderState(layers);
    options.emitFromGlobalFrame = std::max(0, *anchorFrame - globalFrameOffset - restartLeadFrames);
    options.startFrameOverride = 0;
  }
  InferenceResult decoded = decodeWithLengthPolicyRetry(window, options, decoderState, stop);

  const WindowSeam::Window decodedWindow{std::move(decoded.hypothesis.ySequence),
                                         std::move(decoded.hypothesis.timestamps),
                                         std::move(decoded.hypothesis.tokenConfidences),
                                         std::move(decoded.hypothesis.suppressedTokens),
                                         std::move(decoded.hypothesis.suppressedTimestamps),
                                         globalFrameOffset};
  WindowSeam::Result seam =
      dedupeWindowSeam(decodedWindow, previousTokens, previousFrames, context);
  return {std::move(seam.tokens), std::move(seam.frames), std::move(seam.confidences),
          decoded.encoderSequenceLength, seam.droppedPreviousTokenCount};
}

}  // namespace corvane
