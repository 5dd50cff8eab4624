#pragma once

#include <unistd.h>

#include <utility>

namespace platform::files {

// Owns an open file descriptor (or a failed open's -1) and closes it on every way out. A failed
// close is not reported: a caller whose writes matter checks each write before letting go.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const { return fd_; }
  // Hands the descriptor over to the caller, who closes it from then on.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace platform::files
