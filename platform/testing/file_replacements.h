#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace platform::testing {

// Counts how often each file of a folder was replaced by a rename into place, the last step of an
// atomic write, from the kernel's notifications: what a test counts is what reached the disk.
// The kernel queues a notification as the rename happens, so a write that has returned counts;
// but it folds a notification into the one before while that one is unread, so a test reads
// (counts) between any two writes it wants told apart.
class FileReplacements {
 public:
  explicit FileReplacements(const std::filesystem::path& folder)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO) < 0) {
      throw std::runtime_error("Could not watch " + folder.string() + ": " + std::strerror(errno));
    }
  }
  FileReplacements(const FileReplacements&) = delete;
  FileReplacements& operator=(const FileReplacements&) = delete;
  ~FileReplacements() { ::close(fd_); }

  // The replacements of the file `name` of the folder so far.
  int count(const std::string& name) {
    readQueued();
    const auto found = counts_.find(name);
    return found == counts_.end() ? 0 : found->second;
  }

 private:
  void readQueued() {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      const ssize_t length = ::read(fd_, buffer, sizeof buffer);
      if (length <= 0) return;
      for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        if (event->len > 0) ++counts_[event->name];
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  int fd_;
  std::map<std::string, int> counts_;
};

}  // namespace platform::testing
