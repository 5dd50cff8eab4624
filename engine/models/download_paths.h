#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/models/hub_endpoint.h"
#include "engine/models/remote_file.h"

namespace corvane::DownloadUtils {

// The hub's address of one file: base + "/" + resolved id + "/resolve/" + revision + "/" + the
// escaped path. Throws ModelRegistry::Error invalidURL when the text is not a URL.
std::string hubFileURL(std::string_view repoId, std::string_view revision, std::string_view path);

// The partial file, its validator sidecar and its transfer's lock file beside a destination.
std::filesystem::path partialPath(const std::filesystem::path& destination);
std::filesystem::path sidecarPath(const std::filesystem::path& destination);
std::filesystem::path lockPath(const std::filesystem::path& destination);

// Whether a file already stands at `destination`: a regular file, a link counting by what it
// points to (so a dangling one is missing and gets fetched). A folder is no file.
bool isPresent(const std::filesystem::path& destination);

// Whether what stands at `destination` may stand for the listed `file`, so that a download
// skips it: a present file (isPresent) of the listed size, when the listing gives one, with the
// listed digest, when it gives one. Anything else standing there (a folder, a file of another
// size or content) is named in a warning; the download fetches the file again and the fresh
// copy replaces it.
bool localCopyMatches(const RemoteFile& file, const std::filesystem::path& destination);

// The last word of a download on each listed file: it stands at `destination` (isPresent) with
// the listed size, when the listing gives one above 0. Throws std::filesystem::filesystem_error
// (no_such_file_or_directory) for a file that is not there, DownloadError invalidArtifact for
// one of another size. A download says it is done only once every file passed.
void requireInPlace(const RemoteFile& file, const std::filesystem::path& destination);

// Clears the way for a file about to be fetched: a folder standing at `destination` (which
// listings once named with a trailing "/" left behind) is removed, with a warning, so that the
// file can take its place. Nothing else is touched.
void clearFolderAt(const std::filesystem::path& destination, const std::string& path);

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
