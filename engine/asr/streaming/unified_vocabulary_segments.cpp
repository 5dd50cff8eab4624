#include "engine/asr/streaming/unified_vocabulary_segments.h"

#include <algorithm>
#include <cmath>

#include "platform/text/characters.h"

namespace corvane {

UnifiedVocabularySegments::UnifiedVocabularySegments(int sampleRate, int windowSamples,
                                                     double segmentSeconds, double preRollSeconds)
    : sampleRate_(sampleRate),
      windowSamples_(windowSamples),
      segmentSeconds_(segmentSeconds),
      preRollSeconds_(preRollSeconds) {}

void UnifiedVocabularySegments::start(std::int64_t audioEnd, std::string_view decodedSoFar) {
  vocabAudio_.clear();
  vocabAudioGlobalStart_ = audioEnd;
  rescoredTranscript_ += decodedSoFar;
}

void UnifiedVocabularySegments::appendAudio(std::span<const float> samples) {
  vocabAudio_.insert(vocabAudio_.end(), samples.begin(), samples.end());
}

void UnifiedVocabularySegments::appendTiming(TokenTiming timing) {
  if (!vocabTimings_.empty() && vocabTimings_.back().endTime > timing.startTime) {
    TokenTiming& previous = vocabTimings_.back();
    previous.endTime = std::max(previous.startTime, timing.startTime);
  }
  vocabTimings_.push_back(std::move(timing));
}

bool UnifiedVocabularySegments::apply(bool isFinal, const Rescore& rescore) {
  const auto buffered = static_cast<std::int64_t>(vocabAudio_.size());
  if (vocabTimings_.empty()) {
    if (buffered > windowSamples_) dropVocabularyAudio(buffered - windowSamples_);
    return false;
  }
  if (!isFinal && static_cast<double>(buffered) < segmentSeconds_ * sampleRate_) return false;

  std::size_t cut = vocabTimings_.size();
  if (!isFinal) {
    cut = 0;
    for (std::size_t index = vocabTimings_.size(); index-- > 1;) {
      if (vocabTimings_[index].token.starts_with(' ')) {
        cut = index;
        break;
      }
    }
    // The only word pending may still be growing.
    if (cut == 0) return false;
  }

  std::string segmentText;
  for (std::size_t index = 0; index < cut; ++index) segmentText += vocabTimings_[index].token;
  const double offset = static_cast<double>(vocabAudioGlobalStart_) / sampleRate_;
  std::vector<TokenTiming> rebased;
  rebased.reserve(cut);
  for (std::size_t index = 0; index < cut; ++index) {
    TokenTiming timing = vocabTimings_[index];
    if (timing.startTime < offset) continue;
    timing.startTime -= offset;
    timing.endTime = std::max(0.0, timing.endTime - offset);
    rebased.push_back(std::move(timing));
  }

  std::string committed = segmentText;
  // Tokens whose audio came before the buffer are committed as decoded.
  if (rebased.size() == cut && rescore) {
    const std::optional<Rescored> result = rescore(segmentText, rebased, vocabAudio_);
    // An unchanged result is the segment itself: the rescorer's text lacks its leading space.
    if (result && result->wasModified) {
      committed = result->text;
      if (segmentText.starts_with(' ') && !committed.starts_with(' ')) committed.insert(0, " ");
    }
  }
  rescoredTranscript_ += committed;
  vocabTimings_.erase(vocabTimings_.begin(),
                      vocabTimings_.begin() + static_cast<std::ptrdiff_t>(cut));

  if (vocabTimings_.empty()) {
    dropVocabularyAudio(static_cast<std::int64_t>(vocabAudio_.size()));
  } else {
    const auto keepFrom = static_cast<std::int64_t>(
        std::trunc((vocabTimings_.front().startTime - preRollSeconds_) * sampleRate_));
    if (vocabAudioGlobalStart_ < keepFrom) {
      dropVocabularyAudio(std::min<std::int64_t>(keepFrom - vocabAudioGlobalStart_,
                                                 static_cast<std::int64_t>(vocabAudio_.size())));
    }
  }
  return committed != segmentText;
}

void UnifiedVocabularySegments::dropVocabularyAudio(std::int64_t count) {
  if (count <= 0) return;
  vocabAudio_.erase(vocabAudio_.begin(), vocabAudio_.begin() + count);
  vocabAudioGlobalStart_ += count;
}

std::string UnifiedVocabularySegments::transcriptText() const {
  std::string text = rescoredTranscript_;
  for (const TokenTiming& timing : vocabTimings_) text += timing.token;
  return std::string(platform::text::trimmingHorizontalWhitespace(text));
}

void UnifiedVocabularySegments::reset() {
  rescoredTranscript_.clear();
  vocabTimings_.clear();
  vocabAudio_.clear();
  vocabAudioGlobalStart_ = 0;
}

}  // namespace corvane
