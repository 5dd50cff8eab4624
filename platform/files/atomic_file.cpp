#include "platform/files/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files/file_descriptor.h"

namespace platform::files {
namespace {

// New files hold the user's settings and state: nobody else may read them.
constexpr mode_t kPrivateFileMode = 0600;

// Takes the action as a plain text so that nothing runs between the failing call and the read
// of errno.
[[noreturn]] void fail(const char* action, const std::filesystem::path& path, int error) {
  throw FileError(FileErrorKind::io, std::string("Could not ") + action + " \"" + path.string() +
                                         "\": " + std::strerror(error));
}

// Hidden, so a folder listing never shows a half-written file: ".<name>." and mkostemp's six
// letters and digits.
std::string temporaryPrefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + ".";
}
constexpr std::size_t kTemporarySuffixLength = 6;

// Closes the descriptor and removes the temporary file unless the rename took it over.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& target) {
    const std::string pattern = (target.parent_path() / temporaryPrefix(target)).string() +
                                std::string(kTemporarySuffixLength, 'X');
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) fail("create a temporary file beside", target, errno);
    path_ = name.data();
    // Held on a descriptor of its own until the file is renamed or removed, so that a sweep of
    // abandoned files can tell this one is being written. A file system without flock only
    // loses that; the sweep's age rule still spares a fresh file.
    lock_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (lock_ >= 0) ::flock(lock_, LOCK_EX | LOCK_NB);
  }

  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
    if (lock_ >= 0) ::close(lock_);
  }

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Returns errno of a failed close, 0 on success.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

  void keep() { path_.clear(); }

 private:
  int fd_ = -1;
  int lock_ = -1;
  std::string path_;
};

mode_t modeFor(const std::filesystem::path& path) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
  return kPrivateFileMode;
}

void writeAll(int fd, std::string_view contents, const std::filesystem::path& path) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("write", path, errno);
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Makes the rename itself durable. Some file systems cannot sync a folder and say so with
// EINVAL; the data is written then, and there is nothing more to do.
void syncFolder(const std::filesystem::path& folder, const std::filesystem::path& path) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail("open the folder of", path, errno);
  const int result = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (result != 0 && error != EINVAL) fail("flush the folder of", path, error);
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view contents) {
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) fail("create the folder of", path, error.value());

  const mode_t mode = modeFor(path);
  TemporaryFile temporary(path);
  if (::fchmod(temporary.fd(), mode) != 0) fail("set the permissions of", path, errno);
  writeAll(temporary.fd(), contents, path);
  if (::fsync(temporary.fd()) != 0) fail("flush", path, errno);
  if (const int closeError = temporary.close(); closeError != 0) fail("write", path, closeError);
  if (::rename(temporary.path().c_str(), path.c_str()) != 0) fail("replace", path, errno);
  temporary.keep();
  syncFolder(folder, path);
}

namespace {

bool isTemporaryName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kTemporarySuffixLength || !name.starts_with(prefix)) {
    return false;
  }
  for (const char c : name.substr(prefix.size())) {
    const bool letterOrDigit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit) return false;
  }
  return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes `name` in the folder `folderFd` when it is abandoned (see the header).
bool removeIfAbandoned(int folderFd, const char* name, std::chrono::seconds staleAfter) {
  const FileDescriptor file(
      ::openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) return false;
  struct stat held {};
  if (::fstat(file.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) {
    return false;
  }
  const auto touched = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(held.st_mtim.tv_sec) +
          std::chrono::nanoseconds(held.st_mtim.tv_nsec)));
  if (std::chrono::system_clock::now() - touched < staleAfter) return false;
  // A writer at work holds the file; its lock goes with it, also when it is killed.
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return false;
  struct stat named {};
  if (::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(named, held)) {
    return false;
  }
  return ::unlinkat(folderFd, name, 0) == 0;
}

}  // namespace

std::vector<std::filesystem::path> removeAbandonedTemporaryFiles(const std::filesystem::path& path,
                                                                 std::chrono::seconds staleAfter) {
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::vector<std::filesystem::path> removed;
  const FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.get() < 0) return removed;
  // The listing takes a descriptor of its own, which closedir closes.
  const int listed = ::dup(folderFd.get());
  if (listed < 0) return removed;
  DIR* listing = ::fdopendir(listed);
  if (listing == nullptr) {
    ::close(listed);
    return removed;
  }
  const std::string prefix = temporaryPrefix(path);
  while (const dirent* entry = ::readdir(listing)) {
    if (isTemporaryName(entry->d_name, prefix) &&
        removeIfAbandoned(folderFd.get(), entry->d_name, staleAfter)) {
      removed.push_back(folder / entry->d_name);
    }
  }
  ::closedir(listing);
  return removed;
}

}  // namespace platform::files
