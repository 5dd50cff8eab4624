#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/asr/nemotron/decoder/multilingual_encoder_stage.h"
#include "engine/asr/nemotron/nemotron_multilingual_tokenizer.h"
#include "engine/asr/nemotron/streaming_nemotron_multilingual_asr_manager.h"
#include "engine/asr/nemotron/streaming_nemotron_multilingual_stream.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

constexpr std::size_t rescueWindowSamples = 1280;
constexpr std::size_t rescuePreRollLimit = 3 * rescueWindowSamples;
constexpr std::size_t rescueSpanAudioCap = 240000;
constexpr double rescueFrameSeconds = 0.08;

std::optional<std::string_view> rescueEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

std::string rescueSpanSeconds(std::size_t samples) {
  return platform::text::fixedPointText(static_cast<double>(samples) / 16000.0, 2);
}

}  // namespace

const NemotronBlankRescueSettings& NemotronBlankRescueSettings::fromEnvironment() {
  static const NemotronBlankRescueSettings settings{
      thresholdFrom(rescueEnvironment("CORVANE_RESCUE_RMS_THRESHOLD")),
      enabledFrom(rescueEnvironment("CORVANE_DISABLE_BLANK_RESCUE"))};
  return settings;
}

float NemotronBlankRescueSettings::thresholdFrom(std::optional<std::string_view> value) {
  if (!value || value->empty()) return 0.0025f;
  float parsed = 0;
  const char* end = value->data() + value->size();
  const auto [at, error] = std::from_chars(value->data(), end, parsed);
  if (error != std::errc() || at != end) return 0.0025f;
  return parsed;
}

bool NemotronBlankRescueSettings::enabledFrom(std::optional<std::string_view> value) {
  if (!value) return true;
  std::string lowered(*value);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered == "0" || lowered == "false" || lowered == "no";
}

bool StreamingNemotronMultilingualAsrManager::hasLexicalContent(std::string_view text) {
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t at = 0; at < length;) {
    UChar32 scalar = 0;
    U8_NEXT(text.data(), at, length, scalar);
    // Digits of every script count, not only ASCII ones: a fullwidth or Devanagari numeral the
    // decoder wrote means the span was heard.
    if (scalar >= 0 && (U_GET_GC_MASK(scalar) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0) {
      return true;
    }
  }
  return false;
}

const NemotronBlankRescueSettings& StreamingNemotronMultilingualAsrManager::blankRescueSettings()
    const {
  return blankRescueSettings_ ? *blankRescueSettings_
                              : NemotronBlankRescueSettings::fromEnvironment();
}

std::int64_t StreamingNemotronMultilingualAsrManager::detectedBlankSpanCount() const {
  const std::lock_guard lock(mutex_);
  return rescue_.detectedSpans;
}

std::int64_t StreamingNemotronMultilingualAsrManager::blankRescueCount() const {
  const std::lock_guard lock(mutex_);
  return rescue_.rescuedSpans;
}

void StreamingNemotronMultilingualAsrManager::decodeIntakeChunk(
    std::span<const float> samples, std::optional<std::vector<float>> next) {
  const bool tracking = blankRescueSettings().active() && !rescue_.inRescue;
  const std::int64_t firstFrame = rescue_.frameCursor;
  decodeChunk(samples, std::move(next));
  if (!tracking) return;
  rescue_.frameCursor += static_cast<std::int64_t>(samples.size() / rescueWindowSamples);
  trackBlankRescueSpan(samples, firstFrame);
}

void StreamingNemotronMultilingualAsrManager::trackBlankRescueSpan(std::span<const float> chunk,
                                                                   std::int64_t firstFrame) {
  const float threshold = blankRescueSettings().rmsThreshold;
  const std::size_t windows = chunk.size() / rescueWindowSamples;
  for (std::size_t w = 0; w < windows; ++w) {
    const auto window = chunk.subspan(w * rescueWindowSamples, rescueWindowSamples);
    const std::int64_t frame = firstFrame + static_cast<std::int64_t>(w);
    const bool speech = samplesRms(window) >= threshold;
    if (rescue_.spanOpen) {
      if (speech) {
        rescue_.silentWindowRun = 0;
        rescue_.spanLastSpeechFrame = frame;
        ++rescue_.spanSpeechWindows;
      } else {
        ++rescue_.silentWindowRun;
      }
    } else if (speech) {
      rescue_.spanOpen = true;
      rescue_.spanStartFrame = frame;
      rescue_.spanLastSpeechFrame = frame;
      rescue_.spanSpeechWindows = 1;
      rescue_.silentWindowRun = 0;
      rescue_.spanAudio = rescue_.preRollTail;
      rescue_.spanPreRollFrames =
          static_cast<std::int64_t>(rescue_.preRollTail.size() / rescueWindowSamples);
      rescue_.spanOverflowed = false;
    }
    if (rescue_.spanOpen) {
      if (!rescue_.spanOverflowed) {
        rescue_.spanAudio.insert(rescue_.spanAudio.end(), window.begin(), window.end());
        if (rescue_.spanAudio.size() > rescueSpanAudioCap) {
          rescue_.spanOverflowed = true;
          rescue_.spanAudio.clear();
        }
      }
    } else {
      rescue_.preRollTail.insert(rescue_.preRollTail.end(), window.begin(), window.end());
      if (rescue_.preRollTail.size() > rescuePreRollLimit) {
        rescue_.preRollTail.erase(
            rescue_.preRollTail.begin(),
            rescue_.preRollTail.end() - static_cast<std::ptrdiff_t>(rescuePreRollLimit));
      }
    }
    if (rescue_.spanOpen && rescue_.silentWindowRun >= 2) closeBlankRescueSpan();
  }
}

void StreamingNemotronMultilingualAsrManager::closeBlankRescueSpan() {
  const std::int64_t start = rescue_.spanStartFrame;
  const std::int64_t lastSpeech = rescue_.spanLastSpeechFrame;
  const std::int64_t speechWindows = rescue_.spanSpeechWindows;
  const std::int64_t preRoll = rescue_.spanPreRollFrames;
  const bool overflowed = rescue_.spanOverflowed;
  std::vector<float> audio = std::move(rescue_.spanAudio);
  rescue_.spanOpen = false;
  rescue_.spanAudio.clear();
  rescue_.spanSpeechWindows = 0;
  rescue_.silentWindowRun = 0;
  rescue_.spanOverflowed = false;
  rescue_.preRollTail.clear();
  if (overflowed || speechWindows < 2) return;
  const double from = static_cast<double>(start - 1) * rescueFrameSeconds;
  const double to = static_cast<double>(lastSpeech + 5) * rescueFrameSeconds;
  for (const TokenTiming& timing : accumulatedTokenTimings_) {
    if (timing.startTime >= from && timing.startTime <= to && hasLexicalContent(timing.token)) {
      return;
    }
  }
  ++rescue_.detectedSpans;
  redecodeBlankSpan(audio, start - preRoll, lastSpeech + 1);
}

void StreamingNemotronMultilingualAsrManager::redecodeBlankSpan(const std::vector<float>& audio,
                                                                std::int64_t spanStart,
                                                                std::int64_t spanEnd) {
  const std::int64_t chunkSamples = config_.chunkSamples();
  if (!models_.encoder || chunkSamples <= 0 || !models_.tokenizer) return;
  // The live stream is put back exactly as it was, whatever the second decoding does.
  const Stream savedStream = *stream_;
  const std::int64_t savedFrameBase = absoluteFrameBase_;
  const std::int64_t savedChunkCount = chunkCount_;
  const std::int64_t savedProcessedChunks = processedChunks_;
  const std::int64_t savedLowRun = vadConsecutiveLowChunks_;
  PartialCallback savedCallback = std::move(partialCallback_);
  partialCallback_ = nullptr;
  rescue_.inRescue = true;
  const std::size_t idsBefore = accumulatedTokenIds_.size();
  const std::size_t timingsBefore = accumulatedTokenTimings_.size();
  const auto restore = [&] {
    *stream_ = savedStream;
    absoluteFrameBase_ = savedFrameBase;
    chunkCount_ = savedChunkCount;
    processedChunks_ = savedProcessedChunks;
    vadConsecutiveLowChunks_ = savedLowRun;
    partialCallback_ = std::move(savedCallback);
    rescue_.inRescue = false;
  };
  std::vector<std::int64_t> found;
  std::vector<TokenTiming> newTimings;
  try {
    resetModelStatesLocked();
    seedForcedPrefixLocked();
    absoluteFrameBase_ = std::max<std::int64_t>(spanStart, 0);
    std::vector<float> work = audio;
    const auto chunk = static_cast<std::size_t>(chunkSamples);
    work.resize((work.size() + chunk - 1) / chunk * chunk + chunk, 0.0f);
    for (std::size_t at = 0; at < work.size(); at += chunk) {
      decodeChunk(std::span<const float>(work).subspan(at, chunk), std::nullopt);
    }
  } catch (const std::exception& error) {
    // The chunk that closed the span is already committed: the stream goes on without the
    // rescue, and nothing of the failed second decoding stays behind.
    accumulatedTokenIds_.resize(idsBefore);
    accumulatedTokenTimings_.resize(timingsBefore);
    restore();
    logger_.error(std::string("Blank-span rescue failed; the span stays as decoded: ") +
                  error.what());
    return;
  }
  const double endTime = static_cast<double>(spanEnd) * rescueFrameSeconds;
  for (std::size_t i = idsBefore; i < accumulatedTokenIds_.size(); ++i) {
    if (config_.langTagTokenIds.count(accumulatedTokenIds_[i]) == 0) {
      found.push_back(accumulatedTokenIds_[i]);
    }
  }
  for (std::size_t i = timingsBefore; i < accumulatedTokenTimings_.size(); ++i) {
    TokenTiming timing = accumulatedTokenTimings_[i];
    if (timing.startTime > endTime) {
      timing.startTime = endTime;
      timing.endTime = endTime + rescueFrameSeconds;
    }
    newTimings.push_back(std::move(timing));
  }
  accumulatedTokenIds_.resize(idsBefore);
  accumulatedTokenTimings_.resize(timingsBefore);
  const bool lexical = std::any_of(found.begin(), found.end(), [&](std::int64_t id) {
    return hasLexicalContent(models_.tokenizer->tokenPiece(id).value_or(""));
  });
  if (!lexical) {
    logger_.info("Blank-span rescue found no lexical content in a " +
                 rescueSpanSeconds(audio.size()) + "s span at frame " +
                 platform::text::integerText(spanStart));
    restore();
    return;
  }
  const double at = newTimings.empty() ? static_cast<double>(std::max<std::int64_t>(spanStart, 0)) *
                                             rescueFrameSeconds
                                       : newTimings.front().startTime;
  const auto timingAt =
      std::find_if(accumulatedTokenTimings_.begin(), accumulatedTokenTimings_.end(),
                   [&](const TokenTiming& timing) { return timing.startTime > at; });
  const auto j = static_cast<std::size_t>(timingAt - accumulatedTokenTimings_.begin());
  std::size_t k = accumulatedTokenIds_.size();
  std::size_t lexicalSeen = 0;
  for (std::size_t i = 0; i < accumulatedTokenIds_.size(); ++i) {
    if (config_.langTagTokenIds.count(accumulatedTokenIds_[i]) != 0) continue;
    if (lexicalSeen == j) {
      k = i;
      break;
    }
    ++lexicalSeen;
  }
  accumulatedTokenIds_.insert(accumulatedTokenIds_.begin() + static_cast<std::ptrdiff_t>(k),
                              found.begin(), found.end());
  accumulatedTokenTimings_.insert(timingAt, newTimings.begin(), newTimings.end());
  ++rescue_.rescuedSpans;
  logger_.info("Blank-span rescue recovered " + platform::text::integerText(found.size()) +
               " token(s) from a " + rescueSpanSeconds(audio.size()) + "s span at frame " +
               platform::text::integerText(spanStart));
  restore();
  if (partialCallback_) partialCallback_(transcriptLocked());
}

}  // namespace corvane
