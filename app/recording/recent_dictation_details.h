#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::store {
class UserDefaults;
}

namespace sayl {

// What happened to one kept recent dictation, stored as a JSON sidecar beside its recording: the
// capture facts when the recording is kept, the transcript and outcome when the dictation ends.
struct RecentDictationDetails {
  double duration = 0;  // seconds
  float peakRMS = 0;
  double voicedSeconds = 0;
  std::optional<std::string> inputDevice;
  // The receiving application's id, or "pid <n>" when it has none.
  std::optional<std::string> targetApp;
  std::vector<std::string> captureRestarts;
  std::optional<std::string> model;
  std::optional<std::string> engineText;
  std::optional<std::string> sentText;
  std::optional<std::string> outcome;
  // "%.1f–%.1f s (%.1f s of speech produced no text)", one per stretch without live text.
  std::vector<std::string> liveGaps;

  friend bool operator==(const RecentDictationDetails&, const RecentDictationDetails&) = default;
};

// The sidecar's JSON: pretty-printed, keys sorted, absent texts omitted. None when a number is
// not finite, which JSON cannot hold: no sidecar is better than a wrong one.
std::optional<std::string> encodeRecentDictationDetails(const RecentDictationDetails& details);

// Reads a sidecar. The three numbers and both lists are required, with their types; the texts
// may be missing or null; unknown members are ignored. None when it does not decode.
std::optional<RecentDictationDetails> decodeRecentDictationDetails(std::string_view json);

// The sidecar of a kept recording: the same name with the extension "json".
std::filesystem::path recentDictationSidecar(const std::filesystem::path& recording);

// Whether new dictations are kept: only when "keepRecentDictations" holds a Boolean true, and
// never under a test run.
bool recentDictationsEnabled(const platform::store::UserDefaults& defaults, bool runningTests);

// Removes a kept dictation's recording and its sidecar; errors are ignored.
void deleteRecentDictation(const std::filesystem::path& recording);

}  // namespace sayl
