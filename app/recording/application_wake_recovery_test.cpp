#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

#include "app/recording/wake_recovery.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;

// The log lives in the private folder it is given, never under a fixed name in a shared one,
// and the helper restarts this very executable.
TEST(ApplicationWakeRecovery, LogsIntoThePrivateFolderAndRelaunchesThisExecutable) {
  platform::testing::TemporaryFolder folder;
  platform::store::UserDefaults defaults(folder.path() / "defaults.json");

  const auto environment = applicationWakeRecoveryEnvironment(defaults, folder.path());

  EXPECT_EQ(environment.logFile, folder.path() / "wake-recovery.log");
  EXPECT_EQ(environment.executable, fs::read_symlink("/proc/self/exe"));
  EXPECT_EQ(environment.processId, static_cast<long>(::getpid()));
}

}  // namespace
}  // namespace sayl
