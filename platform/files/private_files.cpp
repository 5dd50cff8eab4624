#include "platform/files/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/files/file_descriptor.h"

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

void requirePrivateFolder(const std::filesystem::path& folder) {
  const auto refuse = [&folder](const std::string& why) {
    throw FileError(FileErrorKind::io,
                    "Cannot use the private folder " + folder.string() + ": " + why);
  };
  std::error_code ignored;
  std::filesystem::create_directories(folder.parent_path(), ignored);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) refuse(std::strerror(errno));
  // Checked and narrowed through one descriptor: a link planted in our place is not followed,
  // and nothing can be swapped in between the check and the change.
  const FileDescriptor opened(
      ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (opened.get() < 0) {
    refuse(errno == ELOOP || errno == ENOTDIR ? std::string("not a folder") : std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(opened.get(), &info) != 0) refuse(std::strerror(errno));
  if (info.st_uid != ::geteuid()) refuse("owned by another user");
  if ((info.st_mode & 0777) != 0700 && ::fchmod(opened.get(), 0700) != 0)
    refuse(std::strerror(errno));
}

bool makeFilePrivate(const std::filesystem::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if ((info.st_mode & 0077) == 0) return true;
  return ::chmod(file.c_str(), info.st_mode & 0700) == 0;
}

}  // namespace platform::files
