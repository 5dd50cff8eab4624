#include "platform/testing/test_program_folders.h"

#include <stdlib.h>

#include "platform/testing/abandoned_program_folders.h"

namespace platform::testing {

TestProgramFolders::TestProgramFolders()
    : temporary_(programFolderPrefix()), hold_(holdProgramFolder(temporary_.path())) {
  // This program's own folder is safe from the sweep: it runs.
  sweepAbandonedProgramFolders(temporary_.path().parent_path());
  environment_.set("TMPDIR", temporary_.path().string());
  if (::getenv("XDG_RUNTIME_DIR") == nullptr) {
    const std::filesystem::path runtime = temporary_ / "runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    environment_.set("XDG_RUNTIME_DIR", runtime.string());
  }
}

}  // namespace platform::testing
