#include "engine/models/partial_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "engine/models/download_error.h"
#include "engine/models/download_paths.h"
#include "engine/models/hub_log.h"
#include "platform/files/file_descriptor.h"

namespace corvane::DownloadUtils {
namespace {

// A lock file that changes hands this often while we try is as good as held.
constexpr int kAttempts = 8;

[[noreturn]] void failWith(const char* what, const std::filesystem::path& file, int error) {
  throw std::filesystem::filesystem_error(what, file,
                                          std::error_code(error, std::generic_category()));
}

// What stands at the lock's name when it is no file, in the words of a message; none for a file.
std::optional<std::string> notAFile(mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "something that is no file";
}

bool namesTheSameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

PartialFileLock::PartialFileLock(const std::filesystem::path& destination, const std::string& path)
    : file_(lockPath(destination)) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    platform::files::FileDescriptor lock(::open(
        file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600));
    if (lock.get() < 0) {
      const int error = errno;
      struct stat existing {};
      const bool exists = ::lstat(file_.c_str(), &existing) == 0;
      // Whatever stands at the name and is another user's, a lock file we may not open, a link or
      // anything else, is that user's program's: not this user's to remove.
      if (exists && existing.st_uid != ::geteuid()) {
        throw DownloadError::partialFileInUse(path, file_.string(), true);
      }
      if (error == ELOOP) {
        // Our own name: a link of ours there is removed, never followed.
        logger().warning("Removing the link " + file_.filename().string() + " before downloading " +
                         path);
        if (::unlink(file_.c_str()) != 0 && errno != ENOENT) {
          failWith("cannot remove the link at the download lock", file_, errno);
        }
        continue;
      }
      // A folder or a socket of ours in the lock's place is no lock of anyone's, and the user's to
      // clear away.
      if (exists) {
        if (const auto what = notAFile(existing.st_mode)) {
          throw DownloadError::lockFileInTheWay(path, file_.string(), *what);
        }
      }
      // A folder we may not write to is the folder's fault, as for any file saved there.
      failWith("cannot open download lock", file_, error);
    }
    struct stat held {};
    if (::fstat(lock.get(), &held) != 0) failWith("cannot read download lock", file_, errno);
    if (const auto what = notAFile(held.st_mode)) {
      if (held.st_uid != ::geteuid())
        throw DownloadError::partialFileInUse(path, file_.string(), true);
      throw DownloadError::lockFileInTheWay(path, file_.string(), *what);
    }
    int locked = 0;
    do {
      locked = ::flock(lock.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      if (errno == EWOULDBLOCK) throw DownloadError::partialFileInUse(path, file_.string(), false);
      failWith("cannot lock download lock", file_, errno);
    }
    // The holder before us removes the file as it lets go: a lock on a file that no longer
    // stands under the name keeps nobody out, so we take the one that does.
    struct stat named {};
    if (::lstat(file_.c_str(), &named) == 0 && namesTheSameFile(named, held)) {
      descriptor_ = lock.release();
      return;
    }
  }
  throw DownloadError::partialFileInUse(path, file_.string(), false);
}

PartialFileLock::~PartialFileLock() {
  // Removed while still held, and only while the name is still ours, so that a process waiting
  // for it finds the name gone or its own.
  struct stat held {};
  struct stat named {};
  if (::fstat(descriptor_, &held) == 0 && ::lstat(file_.c_str(), &named) == 0 &&
      namesTheSameFile(named, held)) {
    ::unlink(file_.c_str());
  }
  ::close(descriptor_);
}

}  // namespace corvane::DownloadUtils
