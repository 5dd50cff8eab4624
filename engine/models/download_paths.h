#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/models/hub_endpoint.h"

namespace corvane::DownloadUtils {

// The hub's address of one file: base + "/" + resolved id + "/resolve/" + revision + "/" + the
// escaped path. Throws ModelRegistry::Error invalidURL when the text is not a URL.
std::string hubFileURL(std::string_view repoId, std::string_view revision, std::string_view path);

// The partial file and its validator sidecar beside a destination.
std::filesystem::path partialPath(const std::filesystem::path& destination);
std::filesystem::path sidecarPath(const std::filesystem::path& destination);

// Whether a file already stands at `destination`. A link counts by what it points to, so a
// dangling one is missing and gets fetched.
bool isPresent(const std::filesystem::path& destination);

// Puts a finished file in place in one step. A file or a link standing there is replaced (the
// link itself, never what it points to); a folder is refused with a filesystem_error
// (is_a_directory), and the finished file stays where it is.
void moveIntoPlace(const std::filesystem::path& finished, const std::filesystem::path& destination);

// Makes an empty file at `destination` the same way: beside it first, then moved, so a dangling
// link there is replaced rather than followed.
void placeEmptyFile(const std::filesystem::path& destination);

// Whether a path is relative, stays below where it is appended (no "..") and holds no control
// character (a NUL among them).
bool isContainedRelativePath(std::string_view path);

}  // namespace corvane::DownloadUtils
