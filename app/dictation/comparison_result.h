#pragma once

#include <string>

namespace sayl {

// One model's transcript of the comparison clip and how long the transcription alone took.
struct ComparisonResult {
  std::string text;  // trimmed of white space and line breaks
  double seconds = 0;

  friend bool operator==(const ComparisonResult&, const ComparisonResult&) = default;
};

}  // namespace sayl
