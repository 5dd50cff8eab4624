#include "platform/files/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files/atomic_file.h"
#include "platform/files/file_descriptor.h"

namespace platform::files {
namespace {

// The whole file, as a write lock of the open file rather than of the process: another open of
// the same file in this process does not let go of it on its close.
struct flock wholeFile(short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  return range;
}

// Why what is at `descriptor` is no lock file of ours; empty when it is one.
std::string notOurs(int descriptor) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  if (info.st_uid != ::geteuid()) return "owned by another user";
  return {};
}

std::string machineName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

FileLock::~FileLock() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::optional<FileLock> FileLock::take(const std::filesystem::path& file) {
  const auto refuse = [&file](const std::string& why) {
    throw FileError(FileErrorKind::io, "Cannot write the lock " + file.string() + ": " + why);
  };
  // Not blocking: a pipe put at the name would hold the open until someone writes to it.
  FileDescriptor opened(
      ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (opened.get() < 0) refuse(errno == ELOOP ? "not a regular file" : std::strerror(errno));
  if (const std::string why = notOurs(opened.get()); !why.empty()) refuse(why);
  struct flock range = wholeFile(F_WRLCK);
  if (::fcntl(opened.get(), F_OFD_SETLK, &range) != 0) {
    if (errno == EAGAIN || errno == EACCES) return std::nullopt;
    refuse(std::strerror(errno));
  }
  // Written whole, or the folder cannot hold what the session keeps there either.
  const std::string contents = std::to_string(::getpid()) + "\n" + machineName() + "\n";
  if (::ftruncate(opened.get(), 0) != 0) refuse(std::strerror(errno));
  const ssize_t written = ::pwrite(opened.get(), contents.data(), contents.size(), 0);
  if (written < 0) refuse(std::strerror(errno));
  if (static_cast<std::size_t>(written) != contents.size()) refuse(std::strerror(ENOSPC));
  return FileLock(opened.release());
}

bool FileLock::isHeld(const std::filesystem::path& file) {
  const FileDescriptor opened(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (opened.get() < 0 || !notOurs(opened.get()).empty()) return false;
  struct flock range = wholeFile(F_WRLCK);
  if (::fcntl(opened.get(), F_OFD_GETLK, &range) != 0) return false;
  return range.l_type != F_UNLCK;
}

}  // namespace platform::files
