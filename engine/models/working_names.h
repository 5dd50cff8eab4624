#pragma once

#include <string_view>

// The names a download keeps for itself beside the files it places: the partial file of a file
// being fetched, its validator sidecar, and the marker of the revision a folder holds. A listed
// file that took one of them would be overwritten or deleted as the download's own, so a
// listing may not name one.
namespace corvane::DownloadUtils {

inline constexpr std::string_view kPartialSuffix = ".partial";
inline constexpr std::string_view kSidecarSuffix = ".partial.etag";
inline constexpr std::string_view kRevisionMarkerName = ".corvane-revision";

}  // namespace corvane::DownloadUtils
