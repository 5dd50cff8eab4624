#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/transcription/live_session.h"

namespace sayl {

// Why a delivered recording is worth keeping: a line for the live gaps, one for the microphone
// restarts and one for the file that stopped keeping audio (`writeFailure`, "2.3 s: disk full"),
// each only when there was such trouble.
std::vector<std::string> diagnosisReasons(const std::vector<LiveGap>& liveGaps,
                                          const std::vector<std::string>& captureRestarts,
                                          const std::optional<std::string>& writeFailure);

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
