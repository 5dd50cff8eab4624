#include "platform/files/private_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/atomic_file.h"
#include "platform/testing/another_user.h"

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

// A folder at a name anyone can guess is used only as the user's own, whoever made it.
TEST_F(PrivateFolderTest, AGuessableFolderIsUsedOnlyAsTheUsersOwn) {
  const fs::path made = root_ / "made";
  requirePrivateFolder(made);
  EXPECT_EQ(modeOf(made), 0700u);

  const fs::path wide = root_ / "wide";
  fs::create_directory(wide);
  fs::permissions(wide, fs::perms(0777));
  requirePrivateFolder(wide);
  EXPECT_EQ(modeOf(wide), 0700u);

  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directory(elsewhere);
  fs::permissions(elsewhere, fs::perms(0755));
  fs::create_directory_symlink(elsewhere, root_ / "link");
  writeFileAtomically(root_ / "file", "x");
  for (const char* name : {"link", "file"}) {
    try {
      requirePrivateFolder(root_ / name);
      ADD_FAILURE() << name << " was used";
    } catch (const FileError& error) {
      EXPECT_EQ(std::string(error.what()),
                "Cannot use the private folder " + (root_ / name).string() + ": not a folder");
    }
  }
  EXPECT_EQ(modeOf(elsewhere), 0755u);

  if (!testing::canActAsAnotherUser()) GTEST_SKIP() << "only root can give a folder away";
  const fs::path theirs = root_ / "theirs";
  testing::makeAnotherUsersFolder(theirs);
  try {
    requirePrivateFolder(theirs);
    ADD_FAILURE() << "another user's folder was used";
  } catch (const FileError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot use the private folder " + theirs.string() + ": owned by another user");
  }
}

TEST_F(PrivateFolderTest, AFileInTheWayFails) {
  const fs::path file = root_ / "taken";
  writeFileAtomically(file, "x");
  EXPECT_THROW(createPrivateFolders(file / "inner"), FileError);
}

}  // namespace
}  // namespace platform::files
