#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "app/transcription/live_session.h"

namespace sayl {

// Why a delivered recording is worth keeping: a line for the live gaps and a line for the
// microphone restarts, each only when there were any.
std::vector<std::string> diagnosisReasons(const std::vector<LiveGap>& liveGaps,
                                          const std::vector<std::string>& captureRestarts);

// The note kept beside such a recording: the reasons, the model (as the user sees its name,
// then its internal name), when it was recorded and the text the user received.
struct DiagnosisNote {
  std::vector<std::string> reasons;
  std::string modelName;
  std::string internalName;
  std::string recordedAt;
  std::string transcript;

  std::string text() const;
};

// A moment as the user's locale writes an abbreviated date and a standard time.
std::string formatRecordedAt(std::chrono::system_clock::time_point moment);

}  // namespace sayl
