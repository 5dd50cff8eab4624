#pragma once

#include <filesystem>

#include "platform/files/file_descriptor.h"
#include "platform/testing/temporary_folder.h"

namespace platform::desktop::testing {

// The folder of its own that a private compositor's session runs in, under /tmp (where the
// compositor's user reaches it, when that is another user, and its sockets' paths stay short):
// its runtime folder (XDG_RUNTIME_DIR, open to its owner alone) and its home. Removed, with all
// that was made in it, when it goes. It is named and locked as the test program's own folder is
// (platform/testing/abandoned_program_folders.h), so that the next test program removes it where
// a signal ended this one before it could.
class CompositorFolder {
 public:
  // Throws when it cannot be made.
  CompositorFolder();
  CompositorFolder(const CompositorFolder&) = delete;
  CompositorFolder& operator=(const CompositorFolder&) = delete;

  const std::filesystem::path& path() const { return folder_.path(); }
  const std::filesystem::path& runtime() const { return runtime_; }
  const std::filesystem::path& home() const { return home_; }

 private:
  platform::testing::TemporaryFolder folder_;
  files::FileDescriptor hold_;
  std::filesystem::path runtime_;
  std::filesystem::path home_;
};

}  // namespace platform::desktop::testing
