#include "platform/files/installation.h"

#include <sys/stat.h>

#include <string_view>
#include <system_error>

namespace platform::files {
namespace {

constexpr char kRunningProgram[] = "/proc/self/exe";
// What the system adds to the name of a program file that is gone from its folder.
constexpr std::string_view kDeletedMark = " (deleted)";

bool namesTheRunningProgram(const std::filesystem::path& name) {
  struct stat running {};
  struct stat named {};
  return ::stat(kRunningProgram, &running) == 0 && ::stat(name.c_str(), &named) == 0 &&
         running.st_dev == named.st_dev && running.st_ino == named.st_ino;
}

}  // namespace

std::filesystem::path runningExecutable() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink(kRunningProgram, error);
  if (error) return {};
  // A package upgrade replaces the program file while it runs: the name it was started under is
  // the new program's now, and that is the one to start again.
  const std::string_view name = executable.native();
  if (name.ends_with(kDeletedMark) && !namesTheRunningProgram(executable)) {
    return std::filesystem::path(name.substr(0, name.size() - kDeletedMark.size()));
  }
  return executable;
}

std::optional<std::filesystem::path> installedDataFolder(const std::filesystem::path& executable) {
  if (executable.empty()) return std::nullopt;
  const std::filesystem::path folder =
      (executable.parent_path() / ".." / "share" / "sayl").lexically_normal();
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
  return folder;
}

}  // namespace platform::files
