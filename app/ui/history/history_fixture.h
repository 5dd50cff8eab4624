#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/history/transcription_entry.h"

namespace sayl::history_fixture {

constexpr double kNow = 1781647200;  // 2026-06-16 22:00 UTC, a Tuesday
constexpr double kHour = 3600;
constexpr double kDay = 24 * kHour;

// `age`: seconds before kNow.
inline std::shared_ptr<TranscriptionEntry> makeEntry(const std::string& text, double age = 0,
                                                     const std::string& sourceMode = "note",
                                                     bool starred = false,
                                                     std::optional<std::string> title = {}) {
  TranscriptionEntryValues values;
  values.id = platform::Uuid::random();
  values.text = text;
  values.createdAt = dateFromSecondsSince1970(kNow - age);
  values.duration = 3;
  values.modelName = "parakeet-tiny";
  values.modelProvider = "corvane";
  values.sourceMode = sourceMode;
  values.isStarred = starred;
  values.customTitle = std::move(title);
  values.language = "en";
  return std::make_shared<TranscriptionEntry>(std::move(values));
}

}  // namespace sayl::history_fixture
