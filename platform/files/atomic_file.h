#pragma once

#include <filesystem>
#include <string_view>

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
void writeFileAtomically(const std::filesystem::path& path, std::string_view contents);

}  // namespace platform::files
