#include "platform/files/installation.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/temporary_folder.h"

namespace platform::files {
namespace {

namespace fs = std::filesystem;

TEST(InstallationTest, AProgramInAPrefixWithItsDataIsInstalled) {
  const platform::testing::TemporaryFolder prefix;
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "sayl");

  EXPECT_EQ(installedDataFolder(prefix / "bin" / "sayl"), prefix / "share" / "sayl");
}

TEST(InstallationTest, AProgramOfTheBuildTreeOrUnknownIsNot) {
  const platform::testing::TemporaryFolder build;
  fs::create_directories(build / "app");

  EXPECT_EQ(installedDataFolder(build / "app" / "sayl"), std::nullopt);
  EXPECT_EQ(installedDataFolder(fs::path()), std::nullopt);
}

TEST(InstallationTest, TheRunningProgramIsThisTest) {
  EXPECT_EQ(runningExecutable().filename(), "platform_files_test");
}

}  // namespace
}  // namespace platform::files
