#include "app/dictation/diagnosis_note.h"

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include <array>
#include <charconv>
#include <memory>

#include "app/transcription/live_voice_gating.h"
#include "platform/text/joined.h"

namespace sayl {

std::vector<std::string> diagnosisReasons(const std::vector<LiveGap>& liveGaps,
                                          const std::vector<std::string>& captureRestarts,
                                          const std::optional<std::string>& writeFailure) {
  std::vector<std::string> reasons;
  if (!liveGaps.empty()) {
    std::vector<std::string> gaps;
    for (const auto& gap : liveGaps) gaps.push_back(formatLiveGap(gap));
    reasons.push_back("Live text stopped mid-speech at " + platform::text::joined(gaps, "; "));
  }
  if (!captureRestarts.empty()) {
    reasons.push_back("Microphone restarted at " + platform::text::joined(captureRestarts, "; "));
  }
  if (writeFailure) reasons.push_back("Recording stopped being saved at " + *writeFailure);
  return reasons;
}

std::string DiagnosisNote::text() const {
  std::string note;
  for (const auto& reason : reasons) note += reason + "\n";
  note += "\n";
  note += "Model: " + modelName + " (" + internalName + ")\n";
  note += "Recorded: " + recordedAt + "\n";
  note += "\n";
  note += "Transcript:\n";
  note += transcript + "\n";
  return note;
}

std::string formatRecordedAt(std::chrono::system_clock::time_point moment) {
  const std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kMedium));
  if (!format) return {};
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
  icu::UnicodeString text;
  format->format(static_cast<UDate>(milliseconds), text);
  std::string utf8;
  text.toUTF8String(utf8);
  return utf8;
}

}  // namespace sayl
