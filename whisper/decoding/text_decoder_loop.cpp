#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>

#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"
#include "platform/uuid/uuid.h"
#include "whisper/core/device_information.h"
#include "whisper/core/logging.h"
#include "whisper/core/text_utilities.h"
#include "whisper/core/whisper_error.h"
#include "whisper/decoding/constants.h"
#include "whisper/decoding/decoding_clock.h"
#include "whisper/decoding/kv_cache_update.h"
#include "whisper/decoding/logits_filters.h"
#include "whisper/decoding/progress_callback_worker.h"
#include "whisper/decoding/text_decoder.h"
#include "whisper/decoding/token_sampler.h"
#include "whisper/decoding/token_text.h"
#include "whisper/decoding/whisper_tokenizer.h"

namespace larkspur {
namespace {

using ferrowind::Logging;
using ferrowind::WhisperError;
using ferrowind::WhisperErrorKind;

// The first cache positions as the model will see them, for the first steps of a window.
void logDecoderInputs(const DecodingInputs& inputs, std::int64_t prefilledIndex) {
  if (!Logging::isEnabled(Logging::LogLevel::debug)) return;
  Logging::debug("--------------- DECODER INPUTS DEBUG ---------------");
  // printf's "%*.*f", with '.' whatever the user's locale.
  const auto column = [](double value, int decimals, std::size_t width) {
    std::string text = platform::text::fixedPointText(value, decimals);
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
  };
  Logging::debug("Cache Length: " + column(inputs.cacheLength->value(0), 0, 2) +
                 " Input Token: " + column(inputs.inputIds->value(0), 0, 4));
  Logging::debug("Key Cache | Val Cache | Align Cache | Update Mask | Decoder Mask | Position");
  const std::int64_t positions = inputs.kvCacheUpdateMask->shape().back();
  const std::int64_t frames = inputs.alignmentWeights->shape().back();
  const std::int64_t shown = std::min({prefilledIndex + 4, Constants::maxTokenContext, positions,
                                       inputs.alignmentWeights->shape().front()});
  for (std::int64_t m = 0; m < shown; ++m) {
    Logging::debug(column(inputs.keyCache->value(m), 6, 9) + " | " +
                   column(inputs.valueCache->value(m), 6, 9) + " | " +
                   column(inputs.alignmentWeights->value(m * frames), 6, 9) + " | " +
                   column(inputs.kvCacheUpdateMask->value(m), 0, 11) + " | " +
                   column(inputs.decoderKeyPaddingMask->value(m), 0, 12) + " | " +
                   platform::text::integerText(m));
  }
}

float averageOf(const std::vector<float>& values) {
  if (values.empty()) return 0;
  return std::accumulate(values.begin(), values.end(), 0.0f) / static_cast<float>(values.size());
}

std::vector<std::int64_t> textTokensOf(const std::vector<std::int64_t>& tokens,
                                       std::int64_t specialTokenBegin) {
  std::vector<std::int64_t> kept;
  for (const std::int64_t token : tokens) {
    if (token < specialTokenBegin) kept.push_back(token);
  }
  return kept;
}

// Running sums of one window's phases.
struct LoopTimings {
  double firstTokenTime = std::numeric_limits<double>::max();
  double loop = 0;
  double predictions = 0;
  double filtering = 0;
  double sampling = 0;
  double kvCaching = 0;
  double nonPrediction = 0;
  double loops = 0;
  double kvUpdates = 0;

  TranscriptionTimings record() const {
    TranscriptionTimings timings;
    timings.firstTokenTime = firstTokenTime;
    timings.decodingLoop = loop;
    timings.decodingPredictions = predictions;
    timings.decodingFiltering = filtering;
    timings.decodingSampling = sampling;
    timings.decodingKvCaching = kvCaching;
    timings.decodingNonPrediction = nonPrediction;
    timings.totalDecodingLoops = loops;
    timings.totalKVUpdateRuns = kvUpdates;
    return timings;
  }
};

}  // namespace

DecodingResult TextDecoder::decodeText(const MultiArray& encoderOutput, DecodingInputs& inputs,
                                       TokenSampling& sampler, const DecodingOptions& options,
                                       const TranscriptionCallback& callback,
                                       std::stop_token stop) {
  const auto heldTokenizer = tokenizer_;
  if (!heldTokenizer) {
    throw WhisperError(WhisperErrorKind::tokenizerUnavailable, "Tokenizer is unavailable");
  }
  if (!encoderOutput) {
    throw WhisperError(WhisperErrorKind::prepareDecoderInputsFailed, "Input must be MLMultiArray");
  }
  if (inputs.initialPrompt.empty()) {
    throw WhisperError(WhisperErrorKind::prepareDecoderInputsFailed, "Initial prompt is empty");
  }
  const WhisperTokenizer& tokenizer = *heldTokenizer;
  const SpecialTokens& special = tokenizer.specialTokens();

  const auto prefilledIndex = static_cast<std::int64_t>(inputs.cacheLength->value(0));
  const auto promptLength = static_cast<std::int64_t>(inputs.initialPrompt.size());
  std::vector<std::int64_t> currentTokens = inputs.initialPrompt;
  std::vector<float> logProbs(currentTokens.size(), 0.0f);
  std::int64_t nextToken = currentTokens.back();
  const auto filters = createLogitsFilters(options, prefilledIndex, promptLength, tokenizer);
  // Each step writes the masks one position ahead, so the loop stops one short of the model's
  // cache as well as of the token context.
  const std::int64_t positions = std::min(
      {inputs.kvCacheUpdateMask->shape().back(), inputs.decoderKeyPaddingMask->shape().back(),
       inputs.alignmentWeights->shape().front(), inputs.keyCache->shape().back()});
  const std::int64_t loopCount =
      std::min({options.sampleLength, Constants::maxTokenContext - 1, positions - 1});
  Logging::debug("Running main loop for a maximum of", loopCount, "iterations, starting at index",
                 prefilledIndex);

  const platform::Uuid windowId = platform::Uuid::random();
  earlyStopActor_->set(false, windowId);

  // The prediction whose token is the first one kept: before it, the prompt is being forced and
  // predictions are thrown away, so judging one of those would judge nothing the window keeps.
  const std::int64_t firstKeptIndex = std::max(prefilledIndex, promptLength - 1);
  bool hasAlignment = false;
  bool isFirstTokenLogProbTooLow = false;
  LoopTimings sums;

  for (std::int64_t i = prefilledIndex; i < loopCount; ++i) {
    const double stepStart = absoluteTimeSeconds();
    if (i < promptLength) {
      const auto at = static_cast<std::size_t>(i);
      if (i == promptLength - 1 && currentTokens[at] >= special.timeTokenBegin &&
          nextToken >= special.timeTokenBegin) {
        currentTokens[at] = nextToken;
        if (Logging::isEnabled(Logging::LogLevel::debug))
          Logging::debugPrivate("Skipping prompt tokenIndex:", i, "token:", nextToken,
                                "text:", tokenText(tokenizer, nextToken));
      } else {
        nextToken = currentTokens[at];
        if (Logging::isEnabled(Logging::LogLevel::debug))
          Logging::debugPrivate("Forcing prompt tokenIndex:", i, "token:", nextToken,
                                "text:", tokenText(tokenizer, nextToken));
      }
    }
    inputs.inputIds->setValue(0, static_cast<double>(nextToken));
    inputs.cacheLength->setValue(0, static_cast<double>(i));
    if (i <= prefilledIndex + 3) logDecoderInputs(inputs, prefilledIndex);

    const double predictionStart = absoluteTimeSeconds();
    TextDecoderPrediction prediction =
        predictLogits(inputs.inputIds, inputs.cacheLength, inputs.keyCache, inputs.valueCache,
                      inputs.kvCacheUpdateMask, encoderOutput, inputs.decoderKeyPaddingMask, stop);
    if (!prediction.logits) {
      throw WhisperError(WhisperErrorKind::decodingLogitsFailed, "Unable to decode logits");
    }
    const double predictionEnd = absoluteTimeSeconds();
    sums.predictions += predictionEnd - predictionStart;

    for (const auto& filter : filters) filter->filterLogits(*prediction.logits, currentTokens);
    const double filteringEnd = absoluteTimeSeconds();
    sums.filtering += filteringEnd - predictionEnd;

    const SamplingResult sampled = sampler.update(currentTokens, *prediction.logits, logProbs);
    const std::int64_t sampledToken = sampled.tokens.back();
    const float sampledLogProb = sampled.logProbs.back();
    if (Logging::isEnabled(Logging::LogLevel::debug))
      Logging::debugPrivate("Predicted next tokenIndex:", i + 1, "token:", sampledToken,
                            "text:", tokenText(tokenizer, sampledToken));
    sums.sampling += secondsSince(filteringEnd);

    if (i == firstKeptIndex && options.firstTokenLogProbThreshold) {
      isFirstTokenLogProbTooLow = sampledLogProb < *options.firstTokenLogProbThreshold;
    }
    const bool stopsHere =
        sampled.completed || isFirstTokenLogProbTooLow ||
        currentTokens.size() >= static_cast<std::size_t>(Constants::maxTokenContext - 1);
    if (stopsHere) {
      sums.nonPrediction += secondsSince(predictionEnd);
      sums.loop += secondsSince(stepStart);
      sums.loops += 1;
      break;
    }

    if (i >= promptLength - 1) {
      currentTokens.push_back(sampledToken);
      logProbs.push_back(sampledLogProb);
    }
    nextToken = sampledToken;

    if (!prediction.cache) {
      throw WhisperError(WhisperErrorKind::decodingFailed, "Invalid model output");
    }
    const double cachingStart = absoluteTimeSeconds();
    updateKVCache(*inputs.keyCache, *prediction.cache->keyCache, *inputs.valueCache,
                  *prediction.cache->valueCache, i);
    inputs.decoderKeyPaddingMask->setValue(i + 1, 0);
    inputs.kvCacheUpdateMask->setValue(i, 0);
    inputs.kvCacheUpdateMask->setValue(i + 1, 1);
    if (prediction.cache->alignmentWeights) {
      updateAlignmentWeights(*inputs.alignmentWeights, *prediction.cache->alignmentWeights, i);
      hasAlignment = true;
    }
    sums.kvCaching += secondsSince(cachingStart);

    if (callback) {
      TranscriptionProgress progress;
      progress.timings = sums.record();
      progress.timings.totalKVUpdateRuns = sums.kvUpdates + 1;
      progress.text = tokenizer.decode(options.skipSpecialTokens
                                           ? textTokensOf(currentTokens, special.specialTokenBegin)
                                           : currentTokens);
      progress.tokens = currentTokens;
      progress.avgLogprob = averageOf(logProbs);
      progress.compressionRatio = ferrowind::TextUtilities::tokenCompressionRatio(currentTokens);
      // Stops asked for while the prompt is still forced would end a window before it has a
      // single token of its own.
      const bool promptForced = i < promptLength - 1;
      progressWorker_->post([callback, progress = std::move(progress), actor = earlyStopActor_,
                             windowId, promptForced] {
        if (callback(progress) == false && !promptForced) {
          Logging::debug("Early stopping");
          actor->stopIfLive(windowId);
        }
      });
    }

    sums.nonPrediction += secondsSince(predictionEnd);
    sums.loop += secondsSince(stepStart);
    sums.loops += 1;
    sums.kvUpdates += 1;
    if (i == prefilledIndex) {
      sums.firstTokenTime = absoluteTimeSeconds();
      Logging::debug("Found first token at:", sums.firstTokenTime);
    }
    if (earlyStopActor_->get(windowId)) break;
  }

  if (!earlyStopActor_->remove(windowId)) {
    Logging::error("Early stop flag not found for window:", windowId.uuidString());
  }

  DecodingResult result;
  result.cache = DecodingCache{inputs.keyCache, inputs.valueCache,
                               hasAlignment ? inputs.alignmentWeights : nullptr};
  const SamplingResult finished = sampler.finalize(currentTokens, logProbs);
  const auto startOf =
      std::find(finished.tokens.begin(), finished.tokens.end(), special.startOfTranscriptToken);
  const std::size_t first = startOf == finished.tokens.end()
                                ? 0
                                : static_cast<std::size_t>(startOf - finished.tokens.begin());
  const auto endOf = std::find(finished.tokens.begin() + static_cast<std::ptrdiff_t>(first),
                               finished.tokens.end(), special.endToken);
  const std::size_t last = endOf == finished.tokens.end()
                               ? finished.tokens.size()
                               : static_cast<std::size_t>(endOf - finished.tokens.begin()) + 1;
  result.tokens.assign(finished.tokens.begin() + static_cast<std::ptrdiff_t>(first),
                       finished.tokens.begin() + static_cast<std::ptrdiff_t>(last));
  const std::vector<float> resultLogProbs(
      finished.logProbs.begin() + static_cast<std::ptrdiff_t>(first),
      finished.logProbs.begin() + static_cast<std::ptrdiff_t>(last));
  for (std::size_t k = 0; k < result.tokens.size(); ++k) {
    result.tokenLogProbs.push_back({{result.tokens[k], resultLogProbs[k]}});
  }
  result.compressionRatio = ferrowind::TextUtilities::tokenCompressionRatio(
      textTokensOf(result.tokens, special.specialTokenBegin));
  if (const auto* greedy = dynamic_cast<const GreedyTokenSampler*>(&sampler)) {
    result.temperature = ferrowind::roundedToDecimalPlaces(greedy->temperature(), 3);
  } else {
    result.temperature = options.temperature;
  }
  if (options.language) {
    result.language = *options.language;
    result.languageProbs = {{*options.language, 0.0f}};
  } else {
    result.language = "en";
    result.languageProbs = {{"en", 0.0f}};
    const auto& languageTokens = tokenizer.allLanguageTokens();
    for (std::size_t k = 0; k < result.tokens.size(); ++k) {
      if (languageTokens.contains(result.tokens[k])) {
        result.language = specialTokenContent(tokenizer, result.tokens[k]);
        result.languageProbs = {{result.language, resultLogProbs[k]}};
        break;
      }
    }
  }
  result.avgLogProb = averageOf(resultLogProbs);
  result.text = tokenizer.decode(result.tokens);
  Logging::debugPrivate("Completed window:", result.text);
  result.noSpeechProb = 0;
  result.fallback = DecodingFallback::judge(options, isFirstTokenLogProbTooLow, 0,
                                            result.compressionRatio, result.avgLogProb);
  result.timings = sums.record();
  return result;
}

}  // namespace larkspur
