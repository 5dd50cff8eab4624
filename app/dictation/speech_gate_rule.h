#pragma once

#include <optional>
#include <string>

#include "app/transcription/live_session.h"

namespace sayl {

// The length of one chunk of the detector's whole-file pass, in seconds.
inline constexpr double speechGateChunkSeconds = 0.256;

// Whether the detector's statistics of a recording show speech: two active chunks, or one
// chunk the detector is nearly sure of.
bool speechGateAccepts(const SpeechDetection& detection);

// Whether a recording shows speech by its level alone, when the detector is unavailable: the
// meter counted voiced time, or the peak was clear of the noise floor for long enough.
bool energyFallbackAccepts(double voicedSeconds, float peakRMS, double durationSeconds);

// The strict window as the gate's log line shows it ("0.25-0.9"), or "none".
std::string describeStrictWindow(const std::optional<SecondsRange>& window);

}  // namespace sayl
