#include "app/transcription/whisper_result_assembly.h"

#include <optional>
#include <string>
#include <string_view>

#include "app/common/transcription_language_hint.h"
#include "app/text/engine_text_sanitizer.h"

namespace sayl {
namespace {

std::string_view trimmedSpacesAndTabs(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

void appendJoined(std::string& text, std::string_view piece) {
  if (piece.empty()) return;
  if (!text.empty()) text += ' ';
  text += piece;
}

}  // namespace

bool passesWhisperQualityFilter(const WhisperSegment& segment) {
  // Comparisons with NaN are false, so a missing figure fails its own test.
  return segment.avgLogprob >= -1.5f || segment.compressionRatio <= 2.4f;
}

TranscriptionResult assembleWhisperResult(const std::vector<WhisperTranscription>& results,
                                          TranscriptionLanguageHint& hint) {
  TranscriptionResult assembled;
  std::optional<std::string_view> reported;
  if (!results.empty()) reported = results.front().language;
  assembled.language = hint.recordLanguage(reported);

  std::string text;
  for (const WhisperTranscription& result : results) {
    std::string resultText;
    bool droppedAny = false;
    for (const WhisperSegment& segment : result.segments) {
      if (!passesWhisperQualityFilter(segment)) {
        droppedAny = true;
        continue;
      }
      appendJoined(resultText, trimmedSpacesAndTabs(segment.text));
      assembled.segments.push_back(
          {segment.text, static_cast<double>(segment.start), static_cast<double>(segment.end)});
    }
    appendJoined(text, droppedAny ? std::string_view(resultText) : std::string_view(result.text));
  }
  assembled.text = sanitizeEngineText(text, false);
  return assembled;
}

}  // namespace sayl
