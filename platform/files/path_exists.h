#pragma once

#include <filesystem>
#include <system_error>

namespace platform::files {

// Whether something is at `path`, following links; a folder that cannot be read hides what is
// in it, so an error reads as absent rather than escaping.
inline bool pathExists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace platform::files
