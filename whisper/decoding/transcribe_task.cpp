#include "whisper/decoding/transcribe_task.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "platform/error/stop_check.h"
#include "platform/text/number_text.h"
#include "whisper/core/logging.h"
#include "whisper/core/signposts.h"
#include "whisper/core/whisper_error.h"
#include "whisper/decoding/audio_encoder.h"
#include "whisper/decoding/audio_processing.h"
#include "whisper/decoding/audio_window.h"
#include "whisper/decoding/constants.h"
#include "whisper/decoding/decoding_clock.h"
#include "whisper/decoding/feature_extractor.h"
#include "whisper/decoding/segment_seeker.h"
#include "whisper/decoding/token_sampler.h"
#include "whisper/decoding/whisper_tokenizer.h"

namespace larkspur {
namespace {

using ferrowind::Logging;
using ferrowind::WhisperError;
using ferrowind::WhisperErrorKind;

constexpr std::int64_t kSampleRate = 16000;
// Attempts beyond this many only repeat the hottest temperatures.
constexpr std::int64_t kMaxTemperatureFallbacks = 100;

std::string secondsText(float seconds) {
  return platform::text::fixedPointText(static_cast<double>(seconds), 2);
}

std::string promptText(const WhisperTokenizer& tokenizer, const std::vector<std::int64_t>& prompt) {
  std::string text = "[";
  for (std::size_t i = 0; i < prompt.size(); ++i) {
    if (i > 0) text += ", ";
    text += "\"" + tokenizer.convertIdToToken(prompt[i]).value_or("") + "\"";
  }
  return text + "]";
}

std::string clipText(const std::vector<std::pair<std::int64_t, std::int64_t>>& clips) {
  std::string text = "[";
  for (std::size_t i = 0; i < clips.size(); ++i) {
    text += (i > 0 ? ", (" : "(") + platform::text::integerText(clips[i].first) + ", " +
            platform::text::integerText(clips[i].second) + ")";
  }
  return text + "]";
}

void logWordTimings(const std::vector<TranscriptionSegment>& segments) {
  Logging::debug("Word timestamps:");
  for (const TranscriptionSegment& segment : segments) {
    for (const WordTiming& word : segment.words.value_or(std::vector<WordTiming>{})) {
      const auto digits = [](float value) {
        return platform::text::significantDigitsText(static_cast<double>(value), 3);
      };
      Logging::debugPrivate("[" + digits(word.start) + " -> " + digits(word.end) +
                            "] prob: " + digits(word.probability) + ", word: " + word.word);
    }
  }
}

void addDecodingTimings(TranscriptionTimings& into, const TranscriptionTimings& from) {
  into.firstTokenTime = std::min(into.firstTokenTime, from.firstTokenTime);
  into.decodingNonPrediction += from.decodingNonPrediction;
  into.decodingPredictions += from.decodingPredictions;
  into.decodingFiltering += from.decodingFiltering;
  into.decodingSampling += from.decodingSampling;
  into.decodingKvCaching += from.decodingKvCaching;
  into.totalDecodingLoops += from.totalDecodingLoops;
  into.totalKVUpdateRuns += from.totalKVUpdateRuns;
}

}  // namespace

struct TranscribeTask::RelayCounts {
  std::atomic<std::int64_t> windowIndex{0};
  std::atomic<double> totalDecodingFallbacks{0};
};

struct TranscribeTask::RunState {
  DecodingOptions options;
  std::optional<DecodingInputs> decoderInputs;
  std::int64_t prefilledCacheSize = 0;
  std::int64_t maxTokenContext = Constants::maxTokenContext;
  std::optional<std::string> detectedLanguage;
  std::vector<TranscriptionSegment> allSegments;
  std::vector<std::int64_t> allTokens;
};

TranscribeTask::TranscribeTask(TranscriptionTimings currentTimings,
                               std::shared_ptr<TranscriptionProgressCounter> progress,
                               std::shared_ptr<AudioProcessing> audioProcessor,
                               std::shared_ptr<AudioEncoding> audioEncoder,
                               std::shared_ptr<FeatureExtracting> featureExtractor,
                               std::shared_ptr<SegmentSeeking> segmentSeeker,
                               std::shared_ptr<TextDecoding> textDecoder,
                               std::shared_ptr<const WhisperTokenizer> tokenizer)
    : timings_(currentTimings),
      progress_(progress ? std::move(progress) : std::make_shared<TranscriptionProgressCounter>()),
      audioEncoder_(std::move(audioEncoder)),
      featureExtractor_(std::move(featureExtractor)),
      segmentSeeker_(std::move(segmentSeeker)),
      textDecoder_(std::move(textDecoder)),
      audioProcessor_(audioProcessor ? std::move(audioProcessor)
                                     : std::make_shared<AudioProcessor>()),
      tokenizer_(std::move(tokenizer)),
      relayCounts_(std::make_shared<RelayCounts>()) {
  relayCounts_->totalDecodingFallbacks = timings_.totalDecodingFallbacks;
}

TranscribeTask::~TranscribeTask() = default;

void TranscribeTask::windowPreprocess(const MultiArray&, std::int64_t, std::int64_t) {}

std::vector<TranscriptionSegment> TranscribeTask::windowPostProcess(
    std::int64_t, std::int64_t, std::vector<TranscriptionSegment> originalSegments) {
  return originalSegments;
}

std::shared_ptr<TranscriptionResult> TranscribeTask::run(
    std::span<const float> audioArray, const std::optional<DecodingOptions>& decodeOptions,
    const TranscriptionCallback& callback, std::stop_token stop) {
  const ferrowind::ScopedSignpostInterval interval(ferrowind::transcribeTaskSignposter(),
                                                   "TranscribeAudio");
  timings_.pipelineStart = std::min(timings_.pipelineStart, absoluteTimeSeconds());
  Logging::debug("Starting pipeline at:", absoluteTimeSeconds());

  RunState state;
  relayCounts_->windowIndex.store(0, std::memory_order_relaxed);
  state.options = decodeOptions.value_or(DecodingOptions{});
  state.options.verbose = Logging::shared().logLevel() != Logging::LogLevel::none;
  state.maxTokenContext = decodeOptions ? decodeOptions->sampleLength : Constants::maxTokenContext;
  const auto contentLength = static_cast<std::int64_t>(audioArray.size());
  const double firstClip = decodeOptions && !decodeOptions->clipTimestamps.empty()
                               ? decodeOptions->clipTimestamps.front()
                               : 0.0;
  timings_.inputAudioSeconds = static_cast<double>(contentLength) / kSampleRate - firstClip;

  const std::shared_ptr<const WhisperTokenizer> tokenizer = tokenizer_;
  if (!tokenizer) {
    throw WhisperError(WhisperErrorKind::tokenizerUnavailable, "Tokenizer is unavailable");
  }
  const SpecialTokens& special = tokenizer->specialTokens();

  double noted = absoluteTimeSeconds();
  state.decoderInputs = textDecoder_->prepareDecoderInputs({special.startOfTranscriptToken});
  timings_.decodingInit = secondsSince(noted);
  Logging::debug("Decoder init time:", timings_.decodingInit);

  noted = absoluteTimeSeconds();
  if (state.options.usePrefillPrompt) {
    textDecoder_->prefillDecoderInputs(*state.decoderInputs, state.options, stop);
  }
  state.prefilledCacheSize = static_cast<std::int64_t>(state.decoderInputs->cacheLength->value(0));
  timings_.prefill = secondsSince(noted);
  Logging::debug("Prefill time:", timings_.prefill);
  if (Logging::isEnabled(Logging::LogLevel::debug)) {
    Logging::debugPrivate("Prefill prompt:",
                          promptText(*tokenizer, state.decoderInputs->initialPrompt));
  }

  const auto clips = seekClipRanges(state.options, contentLength);
  Logging::debug("Decoding seek clips:", clipText(clips));
  std::int64_t totalUnits = 0;
  for (const auto& [start, end] : clips) totalUnits += std::max<std::int64_t>(end - start, 0);
  progress_->setTotalUnitCount(totalUnits);
  const double loopStart = absoluteTimeSeconds();

  // Not finite or negative clip times leave no margin rather than an undefined one.
  const float clipTime = state.options.windowClipTime;
  const double margin = std::isfinite(clipTime) ? std::max(0.0f, clipTime) * kSampleRate : 0.0;
  const auto endMargin =
      static_cast<std::int64_t>(std::min(margin, static_cast<double>(contentLength)));

  for (const auto& [clipStart, clipEnd] : clips) {
    std::int64_t seek = clipStart;
    const std::int64_t clipBaseCount = progress_->completedUnitCount();
    const std::int64_t reported = featureExtractor_->windowSamples().value_or(0);
    const std::int64_t windowLength = reported > 0 ? reported : Constants::defaultWindowSamples;
    // A clip shorter than the margin still gets its one window: short dictations and the
    // warm-up would come back empty otherwise.
    bool firstWindow = true;
    while (seek < clipEnd && (seek < clipEnd - endMargin || firstWindow)) {
      firstWindow = false;
      std::int64_t nextSeek = seek;
      decodeWindow(state, audioArray, seek, clipEnd, windowLength, clipStart, clipBaseCount,
                   callback, stop, nextSeek);
      seek = nextSeek;
    }
  }

  progress_->setCompletedUnitCount(progress_->totalUnitCount());
  timings_.decodingLoop = secondsSince(loopStart);
  timings_.fullPipeline = absoluteTimeSeconds() - timings_.pipelineStart;
  return finalizeTranscriptionResult(state.allTokens, std::move(state.allSegments),
                                     state.detectedLanguage, timings_);
}

void TranscribeTask::decodeWindow(RunState& state, std::span<const float> audio, std::int64_t seek,
                                  std::int64_t clipEnd, std::int64_t windowLength,
                                  std::int64_t clipStart, std::int64_t clipBaseCount,
                                  const TranscriptionCallback& callback, std::stop_token stop,
                                  std::int64_t& nextSeek) {
  const auto contentLength = static_cast<std::int64_t>(audio.size());
  const std::int64_t windowSize = std::min({windowLength, contentLength - seek, clipEnd - seek});
  const float seekSeconds = static_cast<float>(seek) / kSampleRate;
  const float endSeconds = static_cast<float>(seek + windowSize) / kSampleRate;
  if (Logging::isEnabled(Logging::LogLevel::debug)) {
    Logging::debug("Decoding Seek:", seek, "(" + secondsText(seekSeconds) + "s)");
    Logging::debug("Decoding Window Size:", windowSize,
                   "(" + secondsText(static_cast<float>(windowSize) / kSampleRate) + "s)");
  }

  double noted = absoluteTimeSeconds();
  const MultiArray window = audioProcessor_->padOrTrim(
      audio.subspan(static_cast<std::size_t>(seek), static_cast<std::size_t>(windowSize)), 0,
      windowLength);
  if (!window) throw WhisperError(WhisperErrorKind::transcriptionFailed, "Audio samples are nil");
  windowPreprocess(window, seek, windowSize);
  timings_.audioProcessing += secondsSince(noted);
  timings_.totalAudioProcessingRuns += 1;

  platform::throwIfStopped(stop);
  noted = absoluteTimeSeconds();
  const MultiArray mel = featureExtractor_->logMelSpectrogram(window, stop);
  if (!mel) throw WhisperError(WhisperErrorKind::transcriptionFailed, "Mel output is nil");
  timings_.logmels += secondsSince(noted);
  timings_.totalLogmelRuns += 1;

  platform::throwIfStopped(stop);
  noted = absoluteTimeSeconds();
  const MultiArray encoded = audioEncoder_->encodeFeatures(mel, stop);
  if (!encoded) throw WhisperError(WhisperErrorKind::transcriptionFailed, "Encoder output is nil");
  timings_.encoding += secondsSince(noted);
  timings_.totalEncodingRuns += 1;

  if (Logging::isEnabled(Logging::LogLevel::info)) {
    Logging::info("Decoding " + secondsText(seekSeconds) + "s - " + secondsText(endSeconds) + "s");
  }
  const TranscriptionCallback relay =
      progressRelay(callback, relayCounts_->windowIndex.load(std::memory_order_relaxed));
  platform::throwIfStopped(stop);
  const DecodingResult result = decodeWithTemperatureFallback(state, encoded, relay, stop);
  relayCounts_->windowIndex.fetch_add(1, std::memory_order_relaxed);

  const double windowingStart = absoluteTimeSeconds();
  const SpecialTokens& special = tokenizer_->specialTokens();
  auto [proposedSeek, segments] = segmentSeeker_->findSeekPointAndSegments(
      result, state.options, static_cast<std::int64_t>(state.allSegments.size()), seek, windowSize,
      kSampleRate, special.timeTokenBegin, special.specialTokenBegin, *tokenizer_);
  std::int64_t newSeek = std::max(proposedSeek, seek);
  if (state.options.wordTimestamps && result.cache && result.cache->alignmentWeights) {
    const double wordsStart = absoluteTimeSeconds();
    std::vector<TranscriptionSegment> timed = segmentSeeker_->addWordTimestamps(
        segments.value_or(std::vector<TranscriptionSegment>{}), *result.cache->alignmentWeights,
        *tokenizer_, seek, windowSize, Constants::defaultPrependPunctuations,
        Constants::defaultAppendPunctuations,
        static_cast<float>(static_cast<double>(seek) / kSampleRate), state.options, timings_);
    timings_.decodingWordTimestamps += secondsSince(wordsStart);
    timings_.totalTimestampAlignmentRuns += 1;
    std::erase_if(
        timed, [](const TranscriptionSegment& segment) { return !(segment.end > segment.start); });
    if (!timed.empty() && std::isfinite(timed.back().end)) {
      const double lastEnd = static_cast<double>(timed.back().end) * kSampleRate;
      newSeek = std::max(newSeek, static_cast<std::int64_t>(
                                      std::min(lastEnd, static_cast<double>(contentLength))));
    }
    if (state.options.verbose && Logging::isEnabled(Logging::LogLevel::debug)) {
      logWordTimings(timed);
    }
    segments = std::move(timed);
  }
  if (state.options.maxWindowSeek) {
    newSeek = std::min(seek + *state.options.maxWindowSeek, newSeek);
  }
  // A window that does not move on (a seeker stuck on "ts0 ts0", a seek limit of zero or less)
  // would be decoded again forever: it moves on by its size instead.
  if (newSeek <= seek) newSeek = seek + windowSize;

  // Every window leaves the decoder inputs prefilled again, a silent one too: the next window
  // must not attend to what this one wrote.
  state.decoderInputs->reset(state.prefilledCacheSize, state.maxTokenContext);
  nextSeek = newSeek;
  if (!segments) return;

  std::vector<TranscriptionSegment> kept =
      windowPostProcess(seek, windowSize, std::move(*segments));
  if (state.options.verbose && Logging::isEnabled(Logging::LogLevel::debug)) {
    Logging::debug("Segments for window:");
    for (const TranscriptionSegment& segment : kept) {
      Logging::debugPrivate("[" + secondsText(segment.start) + " --> " + secondsText(segment.end) +
                            "] " + segment.text);
    }
  }
  if (segmentDiscoveryCallback_) segmentDiscoveryCallback_(kept);
  for (const TranscriptionSegment& segment : kept) {
    state.allTokens.insert(state.allTokens.end(), segment.tokens.begin(), segment.tokens.end());
  }
  state.allSegments.insert(state.allSegments.end(), std::make_move_iterator(kept.begin()),
                           std::make_move_iterator(kept.end()));
  timings_.decodingWindowing += secondsSince(windowingStart);
  timings_.totalDecodingWindows += 1;
  progress_->setCompletedUnitCount(clipBaseCount + std::min(newSeek, clipEnd) - clipStart);
}

DecodingResult TranscribeTask::decodeWithTemperatureFallback(RunState& state,
                                                             const MultiArray& encoderOutput,
                                                             const TranscriptionCallback& relay,
                                                             std::stop_token stop) {
  const ferrowind::ScopedSignpostInterval interval(ferrowind::transcribeTaskSignposter(), "Decode");
  const std::int64_t fallbacks =
      std::clamp<std::int64_t>(state.options.temperatureFallbackCount, 0, kMaxTemperatureFallbacks);
  std::vector<float> temperatures;
  for (std::int64_t i = 0; i <= fallbacks; ++i) {
    temperatures.push_back(state.options.temperature +
                           static_cast<float>(i) * state.options.temperatureIncrementOnFallback);
  }
  if (Logging::isEnabled(Logging::LogLevel::debug)) {
    std::string list;
    for (std::size_t i = 0; i < temperatures.size(); ++i) {
      list += (i > 0 ? ", " : "[") + platform::text::significantDigitsText(temperatures[i], 6);
    }
    Logging::debug("Decoding with temperatures", list + "]");
  }

  const SpecialTokens& special = tokenizer_->specialTokens();
  std::optional<DecodingResult> decoded;
  for (std::size_t i = 0; i < temperatures.size(); ++i) {
    const float temperature = temperatures[i];
    Logging::info("Decoding Temperature:", temperature);
    const double attemptStart = absoluteTimeSeconds();
    GreedyTokenSampler sampler(temperature, special.endToken, state.options);
    DecodingOptions attemptOptions = state.options;

    if (textDecoder_->isModelMultilingual() && !state.options.language &&
        state.options.detectLanguage) {
      std::optional<DecodingResult> detected;
      try {
        detected = textDecoder_->detectLanguage(encoderOutput, *state.decoderInputs, sampler,
                                                state.options, temperature, stop);
      } catch (const platform::CancellationError&) {
        throw;
      } catch (const std::exception& error) {
        Logging::error("Language detection failed:", error.what());
      }
      attemptOptions.language =
          detected ? std::optional<std::string>(detected->language) : std::nullopt;
      state.detectedLanguage = attemptOptions.language;
      if (state.options.usePrefillPrompt) {
        textDecoder_->prefillDecoderInputs(*state.decoderInputs, attemptOptions, stop);
        if (Logging::isEnabled(Logging::LogLevel::debug)) {
          Logging::debugPrivate("Prefill prompt updated to:",
                                promptText(*tokenizer_, state.decoderInputs->initialPrompt));
        }
      }
      if (detected && detected->timings) {
        timings_.decodingPredictions += detected->timings->decodingPredictions;
        timings_.decodingSampling += detected->timings->decodingSampling;
      }
    }

    decoded = textDecoder_->decodeText(encoderOutput, *state.decoderInputs, sampler, attemptOptions,
                                       relay, stop);
    if (!state.detectedLanguage) state.detectedLanguage = decoded->language;
    if (decoded->timings) addDecodingTimings(timings_, *decoded->timings);

    if (!decoded->fallback || !decoded->fallback->needsFallback) break;
    timings_.decodingFallback += secondsSince(attemptStart);
    timings_.totalDecodingFallbacks += 1;
    relayCounts_->totalDecodingFallbacks.store(timings_.totalDecodingFallbacks,
                                               std::memory_order_relaxed);
    state.decoderInputs->reset(state.prefilledCacheSize, state.maxTokenContext);
    Logging::info("Fallback #" + std::to_string(i + 1) + " (" + decoded->fallback->fallbackReason +
                  ")");
  }
  if (!decoded) throw WhisperError(WhisperErrorKind::decodingFailed, "Decoding failed");
  return std::move(*decoded);
}

TranscriptionCallback TranscribeTask::progressRelay(const TranscriptionCallback& callback,
                                                    std::int64_t windowIndex) const {
  const std::weak_ptr<RelayCounts> counts = relayCounts_;
  return [counts, callback,
          windowIndex](const TranscriptionProgress& progress) -> std::optional<bool> {
    const auto live = counts.lock();
    if (!live || !callback) return std::nullopt;
    TranscriptionProgress relayed = progress;
    relayed.windowId = windowIndex;
    relayed.timings.totalDecodingFallbacks =
        live->totalDecodingFallbacks.load(std::memory_order_relaxed);
    return callback(relayed);
  };
}

std::shared_ptr<TranscriptionResult> TranscribeTask::finalizeTranscriptionResult(
    const std::vector<std::int64_t>& tokens, std::vector<TranscriptionSegment> segments,
    const std::optional<std::string>& language, const TranscriptionTimings& timings) const {
  const std::int64_t specialTokenBegin = tokenizer_->specialTokens().specialTokenBegin;
  std::vector<std::int64_t> textTokens;
  for (const std::int64_t token : tokens) {
    if (token < specialTokenBegin) textTokens.push_back(token);
  }
  std::string text = tokenizer_->decode(textTokens);
  const std::size_t first = text.find_first_not_of(" \t");
  const std::size_t last = text.find_last_not_of(" \t");
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  return std::make_shared<TranscriptionResult>(
      std::move(text), std::move(segments),
      language.value_or(std::string(Constants::defaultLanguageCode)), timings);
}

}  // namespace larkspur
