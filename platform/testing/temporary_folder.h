#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace platform::testing {

// Removes `folder` with everything in it, also when a test took the owner's permissions away
// from it; what cannot be removed stays, unreported.
inline void removeFolderTree(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(folder, ignored);
}

// A fresh private folder (0700) under the system's temporary folder (TMPDIR) for one test,
// named "<prefix>-" and six random characters, removed with everything in it at the end, also
// when the test took the owner's permissions away from it.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(std::string_view prefix = "sayl-test")
      : TemporaryFolder(std::filesystem::temp_directory_path(), prefix) {}
  // The same in `parent`, for a folder that must lie elsewhere (short enough for a socket's path,
  // or where another user reaches it).
  TemporaryFolder(const std::filesystem::path& parent, std::string_view prefix) {
    std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::filesystem::filesystem_error("Could not make a test folder", pattern,
                                              std::error_code(errno, std::system_category()));
    }
    path_ = pattern;
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() { removeFolderTree(path_); }

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace platform::testing
