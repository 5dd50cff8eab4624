#pragma once

#include <filesystem>
#include <string>

namespace corvane::DownloadUtils {

// The one transfer of a destination's partial file, whichever program or user runs it: an
// exclusive flock on "<destination>.partial.lock" beside it, made with mode 0600 and never
// through a link. Two downloads of the same file, in one process or two, would otherwise resume
// each other's partial file, and one would move it away under the other. The lock goes with its
// holder, also when that process dies; the holder removes the lock file as it lets go.
class PartialFileLock {
 public:
  // Takes the lock at once or not at all. Throws DownloadError partialFileInUse (naming `path`,
  // the file in its repository) when another transfer holds it or the lock file belongs to
  // another user, lockFileInTheWay when something that is no file (a folder, a named pipe)
  // stands at its name, std::filesystem::filesystem_error when the lock file cannot be made.
  PartialFileLock(const std::filesystem::path& destination, const std::string& path);
  ~PartialFileLock();
  PartialFileLock(const PartialFileLock&) = delete;
  PartialFileLock& operator=(const PartialFileLock&) = delete;

 private:
  std::filesystem::path file_;
  int descriptor_ = -1;
};

}  // namespace corvane::DownloadUtils
