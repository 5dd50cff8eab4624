#include "platform/files/installation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/temporary_folder.h"

namespace platform::files {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// Runs `command` through the shell; its output goes to the test's.
int shell(const std::string& command) { return std::system(command.c_str()); }

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

class InstallationTest : public ::testing::Test {
 protected:
  // A package named sayl with a program and its data folder, installed by dpkg itself into the
  // root `root`, which then holds dpkg's database as dpkg writes it.
  void installPackage(const fs::path& root) {
    const fs::path tree = folder / "package";
    write(tree / "DEBIAN" / "control",
          "Package: sayl\nVersion: 1.0\nArchitecture: all\nMaintainer: Sayl <sayl@example.org>\n"
          "Description: the test's package\n");
    write(tree / "usr" / "bin" / "sayl", "");
    write(tree / "usr" / "share" / "sayl" / "models" / "catalogue.json", "{}");
    for (const char* database : {"info", "updates", "triggers"}) {
      fs::create_directories(root / "var" / "lib" / "dpkg" / database);
    }
    write(root / "var" / "lib" / "dpkg" / "status", "");
    const fs::path deb = folder / "sayl.deb";
    ASSERT_EQ(shell("dpkg-deb --root-owner-group --build " + quoted(tree) + " " + quoted(deb) +
                    " >/dev/null"),
              0);
    ASSERT_EQ(shell("dpkg --root=" + quoted(root) +
                    " --force-not-root --force-bad-path --install " + quoted(deb) + " >/dev/null"),
              0);
  }

  platform::testing::TemporaryFolder folder;
};

TEST_F(InstallationTest, APackagesProgramIsThePackageManagers) {
  const fs::path root = folder / "root";
  ASSERT_NO_FATAL_FAILURE(installPackage(root));

  EXPECT_EQ(installationOf(root / "usr" / "bin" / "sayl", root),
            (Installation{InstallationKind::package, root / "usr" / "share" / "sayl"}));
  // A program replaced by an upgrade while it runs is named so by the system.
  EXPECT_EQ(installationOf(root / "usr" / "bin" / "sayl (deleted)", root).kind,
            InstallationKind::package);
}

TEST_F(InstallationTest, AnInstallThePackageDoesNotListIsACopyOfItsOwn) {
  const fs::path root = folder / "root";
  ASSERT_NO_FATAL_FAILURE(installPackage(root));
  const fs::path local = root / "usr" / "local";
  fs::create_directories(local / "bin");
  fs::create_directories(local / "share" / "sayl");
  const fs::path elsewhere = folder / "opt";
  fs::create_directories(elsewhere / "bin");
  fs::create_directories(elsewhere / "share" / "sayl");

  EXPECT_EQ(installationOf(local / "bin" / "sayl", root),
            (Installation{InstallationKind::installedCopy, local / "share" / "sayl"}));
  EXPECT_EQ(installationOf(elsewhere / "bin" / "sayl", root),
            (Installation{InstallationKind::installedCopy, elsewhere / "share" / "sayl"}));
  // Without any package database.
  EXPECT_EQ(installationOf(elsewhere / "bin" / "sayl", folder / "no-root").kind,
            InstallationKind::installedCopy);
}

TEST_F(InstallationTest, AProgramWithItsBuildsNoteReadsTheSourceTree) {
  const fs::path build = folder / "build" / "app";
  write(build / kBuildTreeResourcesFile, "/home/ann/sayl/resources\n");

  EXPECT_EQ(installationOf(build / "sayl"),
            (Installation{InstallationKind::buildTree, "/home/ann/sayl/resources"}));
}

TEST_F(InstallationTest, AProgramAwayFromAnyInstallOrBuildIsUnplaced) {
  const fs::path loose = folder / "downloads";
  fs::create_directories(loose);
  const fs::path relativeNote = folder / "odd";
  write(relativeNote / kBuildTreeResourcesFile, "resources\n");

  EXPECT_EQ(installationOf(loose / "sayl"),
            (Installation{InstallationKind::unplaced, folder / "share" / "sayl"}));
  EXPECT_EQ(installationOf(relativeNote / "sayl").kind, InstallationKind::unplaced);
  EXPECT_EQ(installationOf(fs::path()), Installation{});
}

TEST(InstallationDataFolderTest, AProgramInAPrefixWithItsDataIsInstalled) {
  const platform::testing::TemporaryFolder prefix;
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "sayl");

  EXPECT_EQ(installedDataFolder(prefix / "bin" / "sayl"), prefix / "share" / "sayl");
}

TEST(InstallationDataFolderTest, AProgramOfTheBuildTreeOrUnknownIsNot) {
  const platform::testing::TemporaryFolder build;
  fs::create_directories(build / "app");

  EXPECT_EQ(installedDataFolder(build / "app" / "sayl"), std::nullopt);
  EXPECT_EQ(installedDataFolder(fs::path()), std::nullopt);
}

TEST(InstallationDataFolderTest, TheRunningProgramIsThisTest) {
  EXPECT_EQ(runningExecutable().filename(), "platform_files_test");
}

}  // namespace
}  // namespace platform::files
