#include "platform/files/installation.h"

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <system_error>

#include "platform/files/read_file.h"

namespace platform::files {
namespace {

namespace fs = std::filesystem;

constexpr char kRunningProgram[] = "/proc/self/exe";

bool namesTheRunningProgram(const fs::path& name) {
  struct stat running {};
  struct stat named {};
  return ::stat(kRunningProgram, &running) == 0 && ::stat(name.c_str(), &named) == 0 &&
         running.st_dev == named.st_dev && running.st_ino == named.st_ino;
}

// Whether the package's file list in dpkg's database names `folder`. The list holds one path a
// line, as seen from the root the package was installed into.
bool packageListsFolder(const fs::path& systemRoot, const fs::path& folder) {
  const fs::path relative = folder.lexically_relative(systemRoot);
  if (relative.empty() || *relative.begin() == "..") return false;
  const std::optional<std::string> list =
      readWholeFile(systemRoot / "var" / "lib" / "dpkg" / "info" / "sayl.list");
  if (!list) return false;
  const std::string wanted = (fs::path("/") / relative).string();
  std::string_view rest = *list;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (rest.substr(0, end) == wanted) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

// The source tree's resources folder that the build placed beside `executable`, if it did.
std::optional<fs::path> buildTreeResources(const fs::path& executable) {
  std::optional<std::string> named =
      readWholeFile(executable.parent_path() / kBuildTreeResourcesFile);
  if (!named) return std::nullopt;
  while (!named->empty() && named->back() == '\n') named->pop_back();
  const fs::path folder(*named);
  if (!folder.is_absolute()) return std::nullopt;
  return folder;
}

}  // namespace

fs::path runningExecutable() {
  std::error_code error;
  const fs::path executable = fs::read_symlink(kRunningProgram, error);
  if (error) return {};
  // A package upgrade replaces the program file while it runs: the name it was started under is
  // the new program's now, and that is the one to start again.
  const std::string_view name = executable.native();
  if (name.ends_with(kDeletedProgramMark) && !namesTheRunningProgram(executable)) {
    return fs::path(name.substr(0, name.size() - kDeletedProgramMark.size()));
  }
  return executable;
}

fs::path dataFolderBeside(const fs::path& executable) {
  // The install rules' data folder as seen from their program folder.
  return (executable.parent_path() / SAYL_DATA_FOLDER_FROM_PROGRAM).lexically_normal();
}

std::optional<fs::path> installedDataFolder(const fs::path& executable) {
  if (executable.empty()) return std::nullopt;
  const fs::path folder = dataFolderBeside(executable);
  std::error_code error;
  if (!fs::is_directory(folder, error)) return std::nullopt;
  return folder;
}

Installation installationOf(const fs::path& executable, const fs::path& systemRoot) {
  if (executable.empty()) return {};
  if (const auto installed = installedDataFolder(executable)) {
    return {packageListsFolder(systemRoot, *installed) ? InstallationKind::package
                                                       : InstallationKind::installedCopy,
            *installed};
  }
  if (const auto resources = buildTreeResources(executable)) {
    return {InstallationKind::buildTree, *resources};
  }
  return {InstallationKind::unplaced, dataFolderBeside(executable)};
}

const Installation& runningInstallation() {
  static const Installation installation = installationOf(runningExecutable());
  return installation;
}

}  // namespace platform::files
