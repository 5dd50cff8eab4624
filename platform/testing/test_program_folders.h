#pragma once

#include <filesystem>

#include "platform/files/file_descriptor.h"
#include "platform/testing/removal_on_termination.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/temporary_folder.h"

namespace platform::testing {

// Keeps whatever a test program's tests, and the programs they start, leave in the temporary
// folder inside a private folder of the program's own (TMPDIR), removed with everything in it
// when the program ends, also by SIGTERM or SIGINT. Where the session gives no runtime folder,
// XDG_RUNTIME_DIR gets one in there too (0700), as a desktop session would: Qt would otherwise
// make "runtime-<user>" in the shared temporary folder and leave it there. The program has a home
// of its own in there as well (HOME, with the XDG base folders unset, so they lie in it): what
// the toolkits and helpers keep in a home (a file dialog's folder and settings, caches, a window
// manager's files) is then never shared with the programs running beside it, nor left in the
// user's. The folders that programs ended by SIGKILL left are removed first. Make it first in
// main, before any application.
class TestProgramFolders {
 public:
  TestProgramFolders();
  TestProgramFolders(const TestProgramFolders&) = delete;
  TestProgramFolders& operator=(const TestProgramFolders&) = delete;

 private:
  TemporaryFolder temporary_;
  files::FileDescriptor hold_;
  RemovalOnTermination removal_{temporary_.path()};
  ScopedEnvironment environment_;
};

}  // namespace platform::testing
