#pragma once

#include <chrono>
#include <string>

#include "engine/foundation/app_logger.h"

namespace corvane {

// The speaker records' and diarizers' logger, category "Diarization".
const AppLogger& diarizationLog();
// The speaker database's logger, category "SpeakerManager".
const AppLogger& speakerManagerLog();

// A float in the diarization's messages, whatever the locale: the shortest text that reads back
// to the same float, with ".0" on whole numbers ("0.35", "4.0", "inf", "nan").
std::string diarizationFloatText(float value);

// Seconds since `start` on the monotonic clock, for the stage timings.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace corvane
