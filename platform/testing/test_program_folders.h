#pragma once

#include <stdlib.h>

#include <optional>

#include "platform/testing/scoped_environment.h"
#include "platform/testing/temporary_folder.h"

namespace platform::testing {

// Gives a test program a private runtime folder (XDG_RUNTIME_DIR, 0700) where the session gives
// none, as a desktop session would, for as long as the program runs. Without one Qt makes
// "runtime-<user>" in the shared temporary folder and leaves it there.
class TestProgramFolders {
 public:
  TestProgramFolders() {
    if (::getenv("XDG_RUNTIME_DIR") == nullptr) {
      runtime_.emplace("sayl-test-runtime");
      environment_.set("XDG_RUNTIME_DIR", runtime_->path().string());
    }
  }
  TestProgramFolders(const TestProgramFolders&) = delete;
  TestProgramFolders& operator=(const TestProgramFolders&) = delete;

 private:
  std::optional<TemporaryFolder> runtime_;
  ScopedEnvironment environment_;
};

}  // namespace platform::testing
