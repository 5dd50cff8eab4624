#pragma once

#include <filesystem>

#include "platform/testing/scoped_environment.h"
#include "platform/testing/temporary_folder.h"

namespace platform::testing {

// Points TMPDIR at a fresh private folder for as long as it lives, and back at the previous
// value (or unset) afterwards, so a test sees exactly the temporary files the code under test
// leaves, whatever other tests run beside it. One at a time per process: the environment is
// shared.
class ScopedTmpdir {
 public:
  ScopedTmpdir() = default;
  ScopedTmpdir(const ScopedTmpdir&) = delete;
  ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  TemporaryFolder folder_;
  ScopedEnvironment tmpdir_{"TMPDIR", folder_.path().string()};
};

}  // namespace platform::testing
