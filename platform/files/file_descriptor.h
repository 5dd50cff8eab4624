#pragma once

#include <unistd.h>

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

 private:
  int fd_;
};

}  // namespace platform::files
