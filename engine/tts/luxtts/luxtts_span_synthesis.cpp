#include "engine/tts/luxtts/luxtts_span_synthesis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>

#include "engine/foundation/app_logger.h"
#include "engine/foundation/audio_converter.h"
#include "engine/tts/luxtts/luxtts_constants.h"
#include "engine/tts/luxtts/luxtts_continuation.h"
#include "engine/tts/luxtts/luxtts_error.h"
#include "engine/tts/luxtts/luxtts_mel_extractor.h"
#include "engine/tts/luxtts/luxtts_solver.h"
#include "platform/error/error.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

namespace C = LuxTtsConstants;
namespace K = LuxTtsContinuation;

struct SpanPass {
  LuxTtsSynthesisResult result;
  K::SpeechRuns speech;
  std::int64_t redraws = 0;
  std::int64_t residualPauses = 0;
};

std::string oneDecimal(double value) { return platform::text::fixedPointText(value, 1); }

bool fitsOnePass(const LuxTtsSpanRequest& request, std::int64_t promptFrames) {
  const auto textCount = static_cast<std::int64_t>(request.tokenIds.size());
  const auto promptCount = static_cast<std::int64_t>(request.promptTokenIds.size());
  if (textCount > C::continuationSpanTokens || promptCount + textCount + 1 > C::maxTokens) {
    return false;
  }
  const float speed = request.speed;
  if (request.promptSamples.size() < 128 || promptCount == 0 || !(speed > 0)) return true;
  // A speed so close to zero that the estimate leaves the integers does not fit; the span
  // checks then refuse it as too long.
  const auto estimate = LuxTtsSolver::generatedFrameEstimate(promptFrames, promptCount, textCount,
                                                             static_cast<double>(speed));
  return estimate && *estimate + promptFrames <= C::maxFrames &&
         *estimate <= C::vocoderBuckets.back();
}

void throwIfStopped(const std::stop_token& stop) {
  if (stop.stop_requested()) throw platform::CancellationError();
}

}  // namespace

LuxTtsSynthesisResult luxTtsSynthesizeSpans(const LuxTtsSpanRequest& request,
                                            const LuxTtsTokenizer& tokenizer,
                                            const LuxTtsPass& pass, const AppLogger& logger,
                                            std::stop_token stop) {
  K::TokenSet pauseTokens;
  for (const char* symbol : {",", ".", ";", ":", "!", "?", "-"}) {
    const auto found = tokenizer.tokenToId().find(symbol);
    if (found != tokenizer.tokenToId().end()) pauseTokens.insert(found->second);
  }
  K::TokenSet breakTokens = pauseTokens;
  if (const auto space = tokenizer.tokenToId().find(" "); space != tokenizer.tokenToId().end()) {
    breakTokens.insert(space->second);
  }

  const auto promptFrames = static_cast<std::int64_t>(LuxTtsMelExtractor::frameCount(
      std::min<std::size_t>(request.promptSamples.size(), C::maxPromptSamples)));
  const auto textCount = static_cast<std::int64_t>(request.tokenIds.size());
  const auto promptCount = static_cast<std::int64_t>(request.promptTokenIds.size());
  const float speed = request.speed;

  std::vector<std::vector<LuxTtsTokenId>> spans;
  if (fitsOnePass(request, promptFrames)) {
    spans.push_back(request.tokenIds);
  } else {
    const std::int64_t limit = K::spanTokenLimit(promptFrames, promptCount, speed);
    const double framesPerToken = static_cast<double>(promptFrames) /
                                  static_cast<double>(std::max<std::int64_t>(promptCount, 1));
    if (framesPerToken > C::maxPromptFramesPerToken || limit < C::minimumSpanTokens) {
      throw LuxTtsError::inputTooLong(
          "prompt yields " + oneDecimal(framesPerToken) + " mel frames per token (plausible ≤ " +
          platform::text::integerText(static_cast<std::int64_t>(C::maxPromptFramesPerToken)) +
          ") at speed " + luxTtsFloatText(speed) + ", leaving spans of " +
          platform::text::integerText(limit) + " tokens (minimum " +
          platform::text::integerText(C::minimumSpanTokens) +
          "); trim prompt silence or check that the transcript matches the clip");
    }
    spans = K::balancedSpans(request.tokenIds, limit, breakTokens);
    logger.info("LuxTTS continuation synthesis: " + platform::text::integerText(textCount) +
                " target tokens in " +
                platform::text::integerText(static_cast<std::int64_t>(spans.size())) +
                " balanced spans (≤ " + platform::text::integerText(limit) + " tokens each)");
  }

  std::vector<std::int64_t> lengths;
  for (const auto& span : spans) lengths.push_back(static_cast<std::int64_t>(span.size()));
  const std::vector<std::int64_t> allowances = K::distributePauses(lengths, request.pausePositions);
  LuxTtsSynthesisResult result;
  result.sampleRate = C::outputSampleRate;
  if (spans.empty()) return result;

  const std::size_t spanCount = spans.size();
  std::vector<float> continuationPrompt;
  std::int64_t firstPromptFrames = 0;
  std::int64_t generatedTotal = 0;
  std::int64_t redrawTotal = 0;
  std::int64_t residualTotal = 0;
  std::vector<float> output;

  for (std::size_t k = 0; k < spanCount; ++k) {
    const std::span<const float> promptSamples =
        k == 0 ? std::span<const float>(request.promptSamples) : continuationPrompt;
    const std::span<const LuxTtsTokenId> promptIds =
        k == 0 ? std::span<const LuxTtsTokenId>(request.promptTokenIds) : spans[k - 1];
    const std::int64_t allowed =
        K::interiorPauseCount(spans[k], pauseTokens, breakTokens) + allowances[k];
    const std::string label = "span " +
                              platform::text::integerText(static_cast<std::int64_t>(k + 1)) + "/" +
                              platform::text::integerText(static_cast<std::int64_t>(spanCount));
    const float spanSpeed = k == 0 ? speed : 1.0F;
    const std::uint64_t spanSeed = request.seed + k * C::continuationSeedStride;

    const auto runPass = [&](std::uint64_t seed) {
      throwIfStopped(stop);
      SpanPass attempt;
      attempt.result = pass(promptIds, spans[k], promptSamples, seed, spanSpeed);
      attempt.speech = K::speechRuns(attempt.result.samples, attempt.result.sampleRate);
      const std::int64_t found = K::speechPauseCount(attempt.speech.runs, attempt.speech.windowSize,
                                                     attempt.result.sampleRate);
      attempt.residualPauses = std::max<std::int64_t>(found - allowed, 0);
      return attempt;
    };

    SpanPass accepted = runPass(spanSeed);
    if (accepted.residualPauses > 0 && request.maxRedraws > 0) {
      std::int64_t attemptNumber = 1;
      while (true) {
        logger.info("LuxTTS " + label + ": " +
                    platform::text::integerText(accepted.residualPauses) +
                    " spurious pause(s) beyond the " + platform::text::integerText(allowed) +
                    " the text allows; re-drawing (attempt " +
                    platform::text::integerText(attemptNumber) + ")");
        SpanPass redraw = runPass(spanSeed + static_cast<std::uint64_t>(attemptNumber));
        if (redraw.residualPauses < accepted.residualPauses) accepted = std::move(redraw);
        if (accepted.residualPauses == 0 || attemptNumber == request.maxRedraws) break;
        ++attemptNumber;
      }
      if (accepted.residualPauses > 0) {
        logger.warning(
            "LuxTTS " + label + ": " + platform::text::integerText(accepted.residualPauses) +
            " spurious pause(s) remain after " + platform::text::integerText(attemptNumber) +
            " re-draws; keeping the cleanest pass");
      }
      accepted.redraws = attemptNumber;
    }
    redrawTotal += accepted.redraws;
    residualTotal += accepted.residualPauses;

    if (spanCount == 1) {
      result = std::move(accepted.result);
      result.redraws = redrawTotal;
      result.residualPauses = residualTotal;
      return result;
    }

    const LuxTtsSynthesisResult& spoken = accepted.result;
    if (k == 0) firstPromptFrames = spoken.promptFrames;
    generatedTotal += spoken.generatedFrames;
    const bool keepTail = k + 1 == spanCount || K::endsAtPause(spans[k], pauseTokens, breakTokens);
    const auto margin = static_cast<std::int64_t>(static_cast<double>(spoken.sampleRate) *
                                                  C::continuationCrossfadeSeconds);
    const auto count = static_cast<std::int64_t>(spoken.samples.size());
    const std::int64_t window = accepted.speech.windowSize;
    std::int64_t start = 0;
    std::int64_t end = count;
    if (!accepted.speech.runs.empty()) {
      if (k > 0)
        start = std::max<std::int64_t>(0, accepted.speech.runs.front().start * window - margin);
      if (!keepTail) end = std::min(count, accepted.speech.runs.back().end * window + margin);
      end = std::max(end, start);
    }
    K::appendCrossfaded(spoken.samples, static_cast<std::size_t>(start),
                        static_cast<std::size_t>(end), output, static_cast<std::size_t>(margin));

    if (k + 1 < spanCount) {
      continuationPrompt = spoken.samples;
      if (!continuationPrompt.empty() && spoken.sampleRate != C::melSampleRate) {
        try {
          const AudioConverter converter(static_cast<double>(C::melSampleRate));
          continuationPrompt =
              converter.resample(continuationPrompt, static_cast<double>(spoken.sampleRate),
                                 static_cast<double>(C::melSampleRate));
        } catch (const std::exception& error) {
          throw LuxTtsError::inferenceFailed("continuation prompt resample", error.what());
        }
      }
      K::fitToFrames(continuationPrompt, spoken.generatedFrames);
    }
  }

  result.samples = std::move(output);
  result.promptFrames = firstPromptFrames;
  result.generatedFrames = generatedTotal;
  result.featuresLength = firstPromptFrames + generatedTotal;
  result.redraws = redrawTotal;
  result.residualPauses = residualTotal;
  return result;
}

}  // namespace corvane
