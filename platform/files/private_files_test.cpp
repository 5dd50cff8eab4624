#include "platform/files/private_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/atomic_file.h"

namespace platform::files {
namespace {

namespace fs = std::filesystem;

class PrivateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("sayl-private-folder-" + std::to_string(std::random_device{}()));
    fs::create_directories(root_);
    fs::permissions(root_, fs::perms(0755));
  }
  void TearDown() override { fs::remove_all(root_); }

  static unsigned modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
  }

  fs::path root_;
};

TEST_F(PrivateFolderTest, EveryMissingFolderIsMadePrivateAndExistingOnesKeepTheirMode) {
  const fs::path share = root_ / "share";
  createPrivateFolders(share / "sayl" / "sync");

  EXPECT_EQ(modeOf(root_), 0755u);
  EXPECT_EQ(modeOf(share), 0700u);
  EXPECT_EQ(modeOf(share / "sayl"), 0700u);
  EXPECT_EQ(modeOf(share / "sayl" / "sync"), 0700u);

  fs::permissions(share / "sayl" / "sync", fs::perms(0750));
  createPrivateFolders(share / "sayl" / "sync");
  EXPECT_EQ(modeOf(share / "sayl" / "sync"), 0750u);
}

TEST_F(PrivateFolderTest, AWiderFolderOfTheUserIsNarrowed) {
  const fs::path folder = root_ / "sayl";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms(0755));

  makePrivateFolder(folder);

  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(root_), 0755u);
}

TEST_F(PrivateFolderTest, AFileLosesTheAccessOfOthersButALinkIsNotFollowed) {
  const fs::path file = root_ / "store";
  writeFileAtomically(file, "x");
  fs::permissions(file, fs::perms(0644));
  const fs::path link = root_ / "link";
  fs::create_symlink(file, link);

  EXPECT_FALSE(makeFilePrivate(link));
  EXPECT_EQ(modeOf(file), 0644u);
  EXPECT_TRUE(makeFilePrivate(file));
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_FALSE(makeFilePrivate(root_ / "missing"));
}

TEST_F(PrivateFolderTest, AFileInTheWayFails) {
  const fs::path file = root_ / "taken";
  writeFileAtomically(file, "x");
  EXPECT_THROW(createPrivateFolders(file / "inner"), FileError);
}

}  // namespace
}  // namespace platform::files
