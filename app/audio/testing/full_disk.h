#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace sayl::testing {

// Turns every later write to the open file `file` into the kernel's "No space left on device":
// each descriptor of this process open on it is pointed at /dev/full, which refuses all writes
// with ENOSPC. Answers how many descriptors it moved; the file itself keeps what it held.
inline int fillDiskUnder(const std::filesystem::path& file) {
  const std::filesystem::path target = std::filesystem::weakly_canonical(file);
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) return 0;
  int moved = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(entry.path(), unreadable) != target) continue;
    const int descriptor = std::stoi(entry.path().filename().string());
    if (descriptor != full && ::dup2(full, descriptor) == descriptor) ++moved;
  }
  ::close(full);
  return moved;
}

}  // namespace sayl::testing
