#pragma once

#include <string>
#include <vector>

#include "whisper/decoding/transcription_result.h"

namespace larkspur {

// The timing report of a finished transcription: per stage its time, runs, time per run and
// share of the whole run; then load times, the run's duration, tokens and the real-time
// factor. Lines joined by line feeds; a division by zero shows as inf or nan, never fails.
std::string timingReport(const TranscriptionTimings& timings,
                         const std::vector<TranscriptionSegment>& segments);

}  // namespace larkspur
