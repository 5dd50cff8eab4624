#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/asr_result.h"

namespace corvane {

// What the sliding-window recognizer publishes for every decoded window.
struct SlidingWindowTranscriptionUpdate {
  // The text of the tokens this window added, after vocabulary rescoring when it is configured.
  std::string text;
  bool isConfirmed = false;
  float confidence = 0;
  std::chrono::system_clock::time_point timestamp;
  std::vector<int> tokenIds;
  // Times from the start of the stream.
  std::vector<TokenTiming> tokenTimings;
  // Absent without vocabulary boosting.
  std::optional<std::vector<std::string>> ctcDetectedTerms;
  // Absent without boosting or when nothing was replaced.
  std::optional<std::vector<std::string>> ctcAppliedTerms;

  std::vector<std::string> tokenTexts() const;

  bool operator==(const SlidingWindowTranscriptionUpdate&) const = default;
};

}  // namespace corvane
