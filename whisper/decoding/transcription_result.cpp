#include "whisper/decoding/transcription_result.h"

#include "platform/text/number_text.h"
#include "whisper/core/logging.h"

namespace larkspur {

std::string_view description(TranscriptionState state) {
  switch (state) {
    case TranscriptionState::convertingAudio:
      return "Converting Audio";
    case TranscriptionState::transcribing:
      return "Transcribing";
    case TranscriptionState::finished:
      return "Finished";
  }
  return "";
}

TranscriptionResult::TranscriptionResult(std::string text,
                                         std::vector<TranscriptionSegment> segments,
                                         std::string language, TranscriptionTimings timings,
                                         std::optional<float> seekTime)
    : text_(std::move(text)),
      segments_(std::move(segments)),
      language_(std::move(language)),
      timings_(timings),
      seekTime_(seekTime) {}

std::string TranscriptionResult::text() const {
  const std::lock_guard lock(textMutex_);
  return text_;
}
void TranscriptionResult::setText(std::string text) {
  const std::lock_guard lock(textMutex_);
  text_ = std::move(text);
}
std::vector<TranscriptionSegment> TranscriptionResult::segments() const {
  const std::lock_guard lock(segmentsMutex_);
  return segments_;
}
void TranscriptionResult::setSegments(std::vector<TranscriptionSegment> segments) {
  const std::lock_guard lock(segmentsMutex_);
  segments_ = std::move(segments);
}
std::string TranscriptionResult::language() const {
  const std::lock_guard lock(languageMutex_);
  return language_;
}
void TranscriptionResult::setLanguage(std::string language) {
  const std::lock_guard lock(languageMutex_);
  language_ = std::move(language);
}
TranscriptionTimings TranscriptionResult::timings() const {
  const std::lock_guard lock(timingsMutex_);
  return timings_;
}
void TranscriptionResult::setTimings(TranscriptionTimings timings) {
  const std::lock_guard lock(timingsMutex_);
  timings_ = timings;
}
std::optional<float> TranscriptionResult::seekTime() const {
  const std::lock_guard lock(seekTimeMutex_);
  return seekTime_;
}
void TranscriptionResult::setSeekTime(std::optional<float> seekTime) {
  const std::lock_guard lock(seekTimeMutex_);
  seekTime_ = seekTime;
}

std::vector<WordTiming> TranscriptionResult::allWords() const {
  std::vector<WordTiming> words;
  for (const TranscriptionSegment& segment : segments()) {
    if (segment.words) words.insert(words.end(), segment.words->begin(), segment.words->end());
  }
  return words;
}

TranscriptionResultStruct TranscriptionResult::plain() const {
  return {text(), segments(), language(), timings(), seekTime()};
}

void TranscriptionResult::logSegments() const {
  const std::vector<TranscriptionSegment> all = segments();
  for (std::size_t i = 0; i < all.size(); ++i) {
    ferrowind::Logging::debugPrivate(
        "[Segment " + std::to_string(i) + "] [" + platform::text::fixedPointText(all[i].start, 2) +
        " --> " + platform::text::fixedPointText(all[i].end, 2) + "] " + all[i].text);
  }
}

}  // namespace larkspur
