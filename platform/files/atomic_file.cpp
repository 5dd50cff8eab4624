#include "platform/files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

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

// Closes the descriptor and removes the temporary file unless the rename took it over.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& target) {
    // Hidden, so a folder listing never shows a half-written file.
    std::filesystem::path pattern = target.parent_path() / ".";
    pattern += target.filename();
    pattern += ".XXXXXX";
    std::vector<char> name(pattern.native().begin(), pattern.native().end());
    name.push_back('\0');
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) fail("create a temporary file beside", target, errno);
    path_ = name.data();
  }

  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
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

}  // namespace platform::files
