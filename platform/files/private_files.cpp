#include "platform/files/private_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files/atomic_file.h"

namespace platform::files {
namespace {

[[noreturn]] void fail(const std::filesystem::path& folder, const std::error_code& error) {
  throw FileError(FileErrorKind::io,
                  "Could not make the private folder " + folder.string() + ": " + error.message());
}

std::error_code lastError() { return {errno, std::generic_category()}; }

}  // namespace

void createPrivateFolders(const std::filesystem::path& folder, std::error_code& error) {
  error.clear();
  // The missing folders, innermost first; made outermost first.
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
    struct stat info {};
    if (::stat(at.c_str(), &info) == 0) break;
    if (errno != ENOENT) {
      error = lastError();
      return;
    }
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
    // Another process may make the same folder at the same moment; either made it 0700.
    if (::mkdir(made->c_str(), 0700) != 0 && errno != EEXIST) {
      error = lastError();
      return;
    }
  }
}

void createPrivateFolders(const std::filesystem::path& folder) {
  std::error_code error;
  createPrivateFolders(folder, error);
  if (error) fail(folder, error);
}

void makePrivateFolder(const std::filesystem::path& folder) {
  createPrivateFolders(folder);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) fail(folder, lastError());
  if (!S_ISDIR(info.st_mode)) fail(folder, std::make_error_code(std::errc::not_a_directory));
  // Another user's folder is theirs to set; what the store can do in it is found on opening.
  if (info.st_uid != ::geteuid() || (info.st_mode & 0077) == 0) return;
  if (::chmod(folder.c_str(), info.st_mode & 0700) != 0) fail(folder, lastError());
}

bool makeFilePrivate(const std::filesystem::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if ((info.st_mode & 0077) == 0) return true;
  return ::chmod(file.c_str(), info.st_mode & 0700) == 0;
}

}  // namespace platform::files
