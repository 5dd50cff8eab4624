#include "platform/desktop/testing/compositor_folder.h"

#include "platform/testing/abandoned_program_folders.h"

namespace platform::desktop::testing {

namespace fs = std::filesystem;

CompositorFolder::CompositorFolder()
    : folder_("/tmp", platform::testing::programFolderPrefix()),
      hold_(platform::testing::holdProgramFolder(folder_.path())),
      runtime_(folder_ / "runtime"),
      home_(folder_ / "home") {
  fs::create_directories(runtime_);
  fs::create_directories(home_);
  fs::permissions(runtime_, fs::perms::owner_all);
}

}  // namespace platform::desktop::testing
