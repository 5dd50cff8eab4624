#pragma once

#include <optional>
#include <string>

#include "app/transcription/transcription_model.h"

namespace sayl {

// A main-window note as the engine transcribed it.
struct NoteResult {
  std::string text;     // not cleaned
  double duration = 0;  // seconds, as the recording controller measured the recording
  TranscriptionModel model;
  std::optional<std::string> language;

  friend bool operator==(const NoteResult&, const NoteResult&) = default;
};

// Shared by the wait for a note and the note's transcription, on the main thread: once the wait
// has given up, the transcription saves the note to the history itself.
struct NoteHandoff {
  bool timedOut = false;
};

}  // namespace sayl
