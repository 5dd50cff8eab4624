#pragma once

#include <stdlib.h>

#include <filesystem>

#include "platform/testing/scoped_environment.h"
#include "platform/testing/temporary_folder.h"

namespace platform::testing {

// Keeps whatever a test program's tests, and the programs they start, leave in the temporary
// folder inside a private folder of the program's own (TMPDIR), removed with everything in it
// when the program ends. Where the session gives no runtime folder, XDG_RUNTIME_DIR gets one in
// there too (0700), as a desktop session would: Qt would otherwise make "runtime-<user>" in the
// shared temporary folder and leave it there. Make it first in main, before any application.
class TestProgramFolders {
 public:
  TestProgramFolders() {
    environment_.set("TMPDIR", temporary_.path().string());
    if (::getenv("XDG_RUNTIME_DIR") == nullptr) {
      const std::filesystem::path runtime = temporary_ / "runtime";
      std::filesystem::create_directory(runtime);
      std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
      environment_.set("XDG_RUNTIME_DIR", runtime.string());
    }
  }
  TestProgramFolders(const TestProgramFolders&) = delete;
  TestProgramFolders& operator=(const TestProgramFolders&) = delete;

 private:
  TemporaryFolder temporary_{"sayl-test-program"};
  ScopedEnvironment environment_;
};

}  // namespace platform::testing
