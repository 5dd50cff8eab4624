#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/error/error.h"

namespace platform::files {

enum class FileErrorKind { io };

class FileError : public KindedError<FileErrorKind> {
 public:
  using KindedError::KindedError;
};

// Writes `contents` to `path` so that a reader sees either the old file or the whole new one:
// a temporary file in the same folder, flushed to disk, then renamed over the target.
// Creates missing parent folders. Throws FileError with the path and the system's reason.
// The temporary file is ".<name>.XXXXXX" and holds an exclusive flock while it is written.
void writeFileAtomically(const std::filesystem::path& path, std::string_view contents);

// Removes the temporary files of writeFileAtomically(path, ...) that a process killed between
// writing and renaming left beside `path`: regular files of this user's by that name, untouched
// for `staleAfter`, whose writer no longer holds them. Anything else, a write under way included,
// stays. Answers the files removed; what cannot be looked at or removed is left alone.
std::vector<std::filesystem::path> removeAbandonedTemporaryFiles(const std::filesystem::path& path,
                                                                 std::chrono::seconds staleAfter);

}  // namespace platform::files
