#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/testing/temporary_folder.h"

namespace platform::testing {

// Points TMPDIR at a fresh private folder for as long as it lives, and back at the previous
// value (or unset) afterwards, so a test sees exactly the temporary files the code under test
// leaves, whatever other tests run beside it. One at a time per process: the environment is
// shared.
class ScopedTmpdir {
 public:
  ScopedTmpdir() {
    if (const char* previous = ::getenv("TMPDIR")) previous_ = previous;
    ::setenv("TMPDIR", folder_.path().c_str(), 1);
  }
  ScopedTmpdir(const ScopedTmpdir&) = delete;
  ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;
  ~ScopedTmpdir() {
    if (previous_) {
      ::setenv("TMPDIR", previous_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  TemporaryFolder folder_;
  std::optional<std::string> previous_;
};

}  // namespace platform::testing
