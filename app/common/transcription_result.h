#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sayl {

// One timed piece of a transcript. Times compare numerically, so a NaN time never compares
// equal, not even to itself.
struct TranscriptionSegment {
  std::string text;
  double start = 0;  // seconds from the beginning of the audio
  double end = 0;

  friend bool operator==(const TranscriptionSegment&, const TranscriptionSegment&) = default;
};

// The engine-neutral result of one transcription, whatever model family produced it.
struct TranscriptionResult {
  std::string text;
  std::vector<TranscriptionSegment> segments;  // in time order; empty without timings
  std::optional<std::string> language;         // detected or given language code

  friend bool operator==(const TranscriptionResult&, const TranscriptionResult&) = default;
};

}  // namespace sayl
