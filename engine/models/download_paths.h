#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::DownloadUtils {

// `path` with every byte outside the characters a URL path allows percent-encoded; "/" stays.
std::string percentEncodePath(std::string_view path);

// The hub's address of one file: base + "/" + resolved id + "/resolve/" + revision + "/" + the
// escaped path. Throws ModelRegistry::Error invalidURL when the text is not a URL.
std::string hubFileURL(std::string_view repoId, std::string_view revision, std::string_view path);

// The partial file and its validator sidecar beside a destination.
std::filesystem::path partialPath(const std::filesystem::path& destination);
std::filesystem::path sidecarPath(const std::filesystem::path& destination);

// Whether a caller's folder path is relative and stays below where it is appended (no "..").
bool isContainedRelativePath(std::string_view path);

}  // namespace corvane::DownloadUtils
