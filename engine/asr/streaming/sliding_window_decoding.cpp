#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine/asr/streaming/round_trip_text.h"
#include "engine/asr/streaming/sliding_window_asr_manager.h"
#include "engine/asr/streaming/sliding_window_seam_retraction.h"
#include "engine/asr/streaming/sliding_window_transcriber.h"
#include "engine/asr/vocabulary/vocabulary_boosting_session.h"
#include "platform/error/error.h"
#include "platform/text/characters.h"
#include "platform/text/number_text.h"
#include "platform/text/text_case.h"

namespace corvane {

namespace {

// Encoder frames are 80 ms: a window's offset in frames is its start sample / 1280.
constexpr std::int64_t samplesPerEncoderFrame = 1280;

std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// Lower-cased, without punctuation and white space at either end.
std::string normalizedWord(const std::string& word) {
  const std::string lowered = platform::text::lowercased(word);
  const std::vector<std::string_view> characters = platform::text::graphemes(lowered);
  const auto isEdge = [](std::string_view character) {
    return platform::text::isPunctuation(character) || platform::text::isWhitespace(character);
  };
  std::size_t first = 0;
  while (first < characters.size() && isEdge(characters[first])) ++first;
  std::size_t last = characters.size();
  while (last > first && isEdge(characters[last - 1])) --last;
  std::string normalized;
  for (std::size_t i = first; i < last; ++i) normalized += characters[i];
  return normalized;
}

bool isBlankText(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isspace(c) != 0; });
}

std::string joinedWithSpace(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + " " + second;
}

}  // namespace

std::optional<std::string> SlidingWindowAsrManager::renderedLastWord(
    const std::string& rawText, const std::string& renderedText,
    const std::vector<VocabularyRescorer::RescoringResult>& appliedReplacements) {
  const std::vector<std::string> rawWords = wordsOf(rawText);
  if (rawWords.empty()) return std::nullopt;
  const std::string last = normalizedWord(rawWords.back());
  for (auto replacement = appliedReplacements.rbegin(); replacement != appliedReplacements.rend();
       ++replacement) {
    if (!replacement->shouldReplace || normalizedWord(replacement->originalWord) != last) continue;
    if (replacement->replacementWord && !replacement->replacementWord->empty()) {
      return replacement->replacementWord;
    }
    break;
  }
  const std::vector<std::string> renderedWords = wordsOf(renderedText);
  if (renderedWords.empty()) return std::nullopt;
  return renderedWords.back();
}

void SlidingWindowAsrManager::recordWindowFailure(const std::exception& error) {
  failedWindowCount_ += 1;
  lastWindowError_ = SlidingWindowAsrError::modelProcessingFailed(error.what());
  logger_.error("Model processing error (window failure #" +
                platform::text::integerText(failedWindowCount_) + "): " + lastWindowError_->what());
  recoverFromErrorLocked(*lastWindowError_);
}

void SlidingWindowAsrManager::processWindow(std::span<const float> samples,
                                            std::int64_t windowStart, bool isLastChunk) {
  const auto started = std::chrono::steady_clock::now();
  if (!decoderState_) {
    logger_.error("Decoder state not initialized");
    return;
  }
  // The window finishes with the transcriber it started with, whatever useTranscriber does.
  const std::shared_ptr<SlidingWindowTranscriber> transcriber = transcriber_;
  if (!transcriber) return;

  const int frameOffset = static_cast<int>(windowStart / samplesPerEncoderFrame);
  const std::stop_token stop = stopSource_.get_token();
  // The decode works on a copy: a failed window must not leave the stream's state half-advanced.
  TdtDecoderState state = TdtDecoderState::makeCopy(*decoderState_);
  SlidingWindowResult decoded;
  try {
    decoded = transcriber->transcribeWindow(samples, state, accumulatedTokens_,
                                            accumulatedTokenTimestamps_, frameOffset, isLastChunk,
                                            config_.language, stop);
  } catch (const platform::CancellationError&) {
    return;
  } catch (const std::exception& error) {
    if (stop.stop_requested()) return;
    recordWindowFailure(error);
    return;
  }
  decoderState_ = std::move(state);

  const auto textOf = [&transcriber](std::span<const int> ids) {
    return transcriber->convertTokensToText(ids);
  };
  retractSeamTokens(accumulatedTokens_, accumulatedTokenTimestamps_,
                    decoded.droppedPreviousTokenCount, textOf, lastWindowRenderedLastWord_,
                    volatileTranscript_, confirmedTranscript_);

  std::vector<int> frames = decoded.timestamps;
  for (int& frame : frames) frame += frameOffset;
  const double processingTime =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  const std::string rawText = transcriber->convertTokensToText(decoded.tokens);
  const std::vector<TokenTiming> timings =
      transcriber->buildTokenTimings(decoded.tokens, frames, decoded.confidences);
  const float confidence = transcriber->calculateConfidence(
      static_cast<int>(decoded.tokens.size()), isBlankText(rawText), decoded.confidences);
  ASRResult result;
  result.text = rawText;
  result.confidence = confidence;
  result.tokenTimings = timings;
  result.duration =
      static_cast<double>(samples.size()) / static_cast<double>(transcriber->sampleRate());
  result.processingTime = processingTime;

  accumulatedTokens_.insert(accumulatedTokens_.end(), decoded.tokens.begin(), decoded.tokens.end());
  const std::size_t framesKept = std::min(frames.size(), decoded.tokens.size());
  accumulatedTokenTimestamps_.insert(accumulatedTokenTimestamps_.end(), frames.begin(),
                                     frames.begin() + static_cast<std::ptrdiff_t>(framesKept));
  accumulatedTokenTimestamps_.insert(accumulatedTokenTimestamps_.end(),
                                     decoded.tokens.size() - framesKept, -1);

  const int largestFrame = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
  lastProcessedFrame_ = std::max(lastProcessedFrame_, largestFrame);
  segmentIndex_ += 1;
  processedChunks_ += 1;
  logger_.debug("Chunk " + platform::text::integerText(processedChunks_) +
                    " (time: " + platform::text::fixedPointText(processingTime, 3) + "s): ",
                AppLogger::Private{rawText});

  const double streamSeconds =
      static_cast<double>(bufferStartIndex_ + static_cast<std::int64_t>(sampleBuffer_.size())) /
      16000.0;
  const bool shouldConfirm = static_cast<double>(confidence) >= config_.confirmationThreshold &&
                             streamSeconds >= config_.minContextForConfirmation;

  std::string rendered = rawText;
  std::optional<std::vector<std::string>> detectedTerms;
  std::optional<std::vector<std::string>> appliedTerms;
  std::vector<VocabularyRescorer::RescoringResult> applied;
  if (vocabularyBoosting_) {
    detectedTerms.emplace();
    if (const auto output = vocabularyBoosting_->rescore(rawText, timings, samples)) {
      rendered = output->text;
      detectedTerms = output->detectedTerms;
      std::vector<std::string> terms;
      for (const auto& replacement : output->replacements) {
        if (!replacement.shouldReplace) continue;
        applied.push_back(replacement);
        if (replacement.replacementWord) terms.push_back(*replacement.replacementWord);
      }
      if (!terms.empty()) appliedTerms = std::move(terms);
    }
  }

  updateConfirmation(result.withText(rendered, detectedTerms, appliedTerms), shouldConfirm);
  lastWindowRenderedLastWord_ = renderedLastWord(rawText, rendered, applied);

  SlidingWindowTranscriptionUpdate update;
  update.text = rendered;
  update.isConfirmed = shouldConfirm;
  update.confidence = confidence;
  update.timestamp = std::chrono::system_clock::now();
  update.tokenIds = decoded.tokens;
  update.tokenTimings = timings;
  update.ctcDetectedTerms = std::move(detectedTerms);
  update.ctcAppliedTerms = std::move(appliedTerms);
  publish(std::move(update));
}

void SlidingWindowAsrManager::updateConfirmation(const ASRResult& result, bool shouldConfirm) {
  const double seconds =
      static_cast<double>(bufferStartIndex_ + static_cast<std::int64_t>(sampleBuffer_.size())) /
      16000.0;
  const std::string confidence = roundTripText(result.confidence);
  if (shouldConfirm) {
    if (!volatileTranscript_.empty()) {
      confirmedTranscript_ = joinedWithSpace(confirmedTranscript_, volatileTranscript_);
    }
    volatileTranscript_ = result.text;
    logger_.debug("CONFIRMED (" + confidence + ", " + platform::text::fixedPointText(seconds, 1) +
                      "s context): promoted to confirmed; new volatile '",
                  AppLogger::Private{result.text});
    return;
  }
  volatileTranscript_ = joinedWithSpace(volatileTranscript_, result.text);
  const std::string reason =
      seconds >= config_.minContextForConfirmation
          ? std::string("low confidence")
          : "insufficient context (" + platform::text::fixedPointText(seconds, 1) + "s)";
  logger_.debug("VOLATILE (" + confidence + "): " + reason + " - updated volatile '",
                AppLogger::Private{result.text});
}

}  // namespace corvane
