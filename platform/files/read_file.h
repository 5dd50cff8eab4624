#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace platform::files {

// The whole contents of the file at `path`, or none when it cannot be opened or read to its end
// (missing, a folder, no permission, an I/O error part way); `error` then holds the system's
// reason and is cleared otherwise. Files whose size the system does not know in advance (those of
// /proc) are read to their end all the same.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::error_code& error);

// The same, for callers to whom any failure means "nothing there".
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace platform::files
