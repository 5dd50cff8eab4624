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
  const std::filesystem::path home = temporary_ / "home";
  std::filesystem::create_directory(home);
  std::filesystem::permissions(home, std::filesystem::perms::owner_all);
  environment_.set("HOME", home.string());
  for (const char* base :
       {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
    environment_.set(base, std::nullopt);
  }
}

}  // namespace platform::testing
