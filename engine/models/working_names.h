#pragma once

#include <cstddef>
#include <string_view>

// The names a download keeps for itself beside the files it places: the partial file of a file
// being fetched, its validator sidecar, the lock its transfer holds, and the marker of the
// revision a folder holds. A listed file that took one of them would be overwritten or deleted
// as the download's own, so a listing may not name one.
namespace corvane::DownloadUtils {

inline constexpr std::string_view kPartialSuffix = ".partial";
inline constexpr std::string_view kSidecarSuffix = ".partial.etag";
inline constexpr std::string_view kLockSuffix = ".partial.lock";
inline constexpr std::string_view kRevisionMarkerName = ".corvane-revision";

// The longest name a download adds to a listed file's name while it runs.
inline constexpr std::size_t kLongestWorkingSuffix = kSidecarSuffix.size() > kLockSuffix.size()
                                                         ? kSidecarSuffix.size()
                                                         : kLockSuffix.size();

}  // namespace corvane::DownloadUtils
