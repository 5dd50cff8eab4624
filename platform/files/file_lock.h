#pragma once

#include <filesystem>
#include <optional>
#include <utility>

namespace platform::files {

// A lock one process at a time holds on a file: a write lock of its open file, which the system
// lets go of when the process ends however it ends, which a file system shared between machines
// keeps for all of them, and which another process can look at without taking it.
class FileLock {
 public:
  FileLock(FileLock&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  FileLock& operator=(FileLock&& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  // Lets go of the lock.
  ~FileLock();

  // Takes the lock on `file`, made 0600 when missing, and writes this process's id and machine in
  // it for whoever looks. Nothing when another process holds it. Throws FileError "Cannot write
  // the lock <file>: <why>" when it cannot be had at all (a read-only or full folder, a link or
  // anything but a regular file of the user's own at its name): that is no lock another holds.
  static std::optional<FileLock> take(const std::filesystem::path& file);

  // Whether a process holds the lock on `file`. False where there is no such file, or what is
  // there is not a regular file of the user's own, which no launch of ours would have taken.
  static bool isHeld(const std::filesystem::path& file);

 private:
  explicit FileLock(int descriptor) : descriptor_(descriptor) {}

  int descriptor_;
};

}  // namespace platform::files
