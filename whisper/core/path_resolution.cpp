#include "whisper/core/path_resolution.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace ferrowind {

namespace {

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    return found->pw_dir;
  }
  return "/";
}

}  // namespace

std::string resolveAbsolutePath(std::string_view path) {
  std::string expanded(path);
  if (path == "~" || path.starts_with("~/")) expanded = homeFolder() + std::string(path.substr(1));
  if (expanded.starts_with('/')) return expanded;
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  // Without a current folder (it was removed) the root is the only sound anchor.
  if (error) current = "/";
  return (current / expanded).string();
}

}  // namespace ferrowind
