#include "platform/files/private_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <ostream>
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

// What stands at a folder's name, as the user, a tool or another user left it.
enum class Found {
  nothing,
  privateFolder,        // 0700
  readableFolder,       // 0755
  groupFolder,          // 0770
  openFolder,           // 0777
  sharedFolder,         // 1777, as /tmp
  link,                 // to a folder of the user's own with mode 0755
  linkNamedWithASlash,  // the same link, named "link/"
  linkNamedWithADot,    // the same link, named "link/."
  file,
  fifo,
  anotherUsersFolder,
};

struct FolderCase {
  const char* name;
  Found found;
  // The end of the refusal's text; empty when the folder is taken.
  const char* refusal;
};

void PrintTo(const FolderCase& folderCase, std::ostream* out) { *out << folderCase.name; }

class FolderCheckTest : public PrivateFolderTest, public ::testing::WithParamInterface<FolderCase> {
 protected:
  // Puts what the case finds at root_/"it" and answers the name to check it by.
  fs::path place() {
    const fs::path it = root_ / "it";
    const auto folderWithMode = [&](unsigned mode) {
      fs::create_directory(it);
      fs::permissions(it, fs::perms(mode));
    };
    switch (GetParam().found) {
      case Found::nothing:
        break;
      case Found::privateFolder:
        folderWithMode(0700);
        break;
      case Found::readableFolder:
        folderWithMode(0755);
        break;
      case Found::groupFolder:
        folderWithMode(0770);
        break;
      case Found::openFolder:
        folderWithMode(0777);
        break;
      case Found::sharedFolder:
        folderWithMode(01777);
        break;
      case Found::link:
      case Found::linkNamedWithASlash:
      case Found::linkNamedWithADot:
        fs::create_directory(target());
        fs::permissions(target(), fs::perms(0755));
        fs::create_directory_symlink(target(), it);
        break;
      case Found::file:
        writeFileAtomically(it, "x");
        break;
      case Found::fifo:
        EXPECT_EQ(::mkfifo(it.c_str(), 0600), 0);
        break;
      case Found::anotherUsersFolder:
        testing::makeAnotherUsersFolder(it);
        break;
    }
    if (GetParam().found == Found::linkNamedWithASlash) return it.string() + "/";
    if (GetParam().found == Found::linkNamedWithADot) return it.string() + "/.";
    return it;
  }
  fs::path target() const { return root_ / "target"; }

  static unsigned lmodeOf(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
  }

  // Checks `name` with `check`, which throws `prefix` + the folder + ": " + the case's refusal,
  // or takes it; nothing that was there changes either way.
  template <typename Check>
  void expectOutcome(const Check& check, const std::string& prefix) {
    if (GetParam().found == Found::anotherUsersFolder && !testing::canActAsAnotherUser()) {
      GTEST_SKIP() << "only root can give a folder away";
    }
    const fs::path name = place();
    const unsigned before = lmodeOf(root_ / "it");
    const std::string refusal = GetParam().refusal;
    try {
      check(name);
      EXPECT_EQ(refusal, "") << "taken";
    } catch (const FileError& error) {
      EXPECT_EQ(std::string(error.what()), prefix + (root_ / "it").string() + ": " + refusal);
    }
    if (GetParam().found != Found::nothing) {
      EXPECT_EQ(lmodeOf(root_ / "it"), before);
    }
    if (fs::exists(target())) {
      EXPECT_EQ(lmodeOf(target()), 0755u) << "the link was followed";
    }
  }
};

// A folder at a name anyone can guess is used only as the user's own and closed to everyone
// else, whoever made it; Sayl makes it when it is missing and never narrows one that was there.
class PrivateFolderCheckTest : public FolderCheckTest {};

TEST_P(PrivateFolderCheckTest, TakesOnlyTheUsersOwnClosedFolder) {
  expectOutcome([](const fs::path& name) { requirePrivateFolder(name); },
                "Cannot use the private folder ");
  if (HasFatalFailure() || IsSkipped()) return;
  if (GetParam().found == Found::nothing) {
    EXPECT_EQ(modeOf(root_ / "it"), 0700u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Found, PrivateFolderCheckTest,
    ::testing::Values(
        FolderCase{"Nothing", Found::nothing, ""},
        FolderCase{"PrivateFolder", Found::privateFolder, ""},
        FolderCase{"ReadableFolder", Found::readableFolder, "open to other users (mode 0755)"},
        FolderCase{"OpenFolder", Found::openFolder, "open to other users (mode 0777)"},
        FolderCase{"Link", Found::link, "not a folder"},
        FolderCase{"LinkNamedWithASlash", Found::linkNamedWithASlash, "not a folder"},
        FolderCase{"LinkNamedWithADot", Found::linkNamedWithADot, "not a folder"},
        FolderCase{"File", Found::file, "not a folder"},
        FolderCase{"Fifo", Found::fifo, "not a folder"},
        FolderCase{"AnotherUsersFolder", Found::anotherUsersFolder, "owned by another user"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// The folder that holds ours (the runtime folder) is the session's, not ours to set: it is taken
// as it is when nobody else may write in it, and never made or changed.
class UnsharedFolderCheckTest : public FolderCheckTest {};

TEST_P(UnsharedFolderCheckTest, TakesOnlyAFolderNobodyElseWritesIn) {
  expectOutcome([](const fs::path& name) { requireUnsharedFolder(name); },
                "Cannot use the folder ");
  if (GetParam().found == Found::nothing) {
    EXPECT_FALSE(fs::exists(root_ / "it")) << "it was made";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Found, UnsharedFolderCheckTest,
    ::testing::Values(
        FolderCase{"Nothing", Found::nothing, "No such file or directory"},
        FolderCase{"PrivateFolder", Found::privateFolder, ""},
        FolderCase{"ReadableFolder", Found::readableFolder, ""},
        FolderCase{"GroupFolder", Found::groupFolder, "open to other users (mode 0770)"},
        FolderCase{"SharedFolder", Found::sharedFolder, "open to other users (mode 1777)"},
        FolderCase{"Link", Found::link, "not a folder"},
        FolderCase{"LinkNamedWithASlash", Found::linkNamedWithASlash, "not a folder"},
        FolderCase{"LinkNamedWithADot", Found::linkNamedWithADot, "not a folder"},
        FolderCase{"File", Found::file, "not a folder"},
        FolderCase{"Fifo", Found::fifo, "not a folder"},
        FolderCase{"AnotherUsersFolder", Found::anotherUsersFolder, "owned by another user"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// A folder Sayl makes is closed to everyone else, whatever the umask took away from its owner.
TEST_F(PrivateFolderTest, AFolderItMakesUnderANarrowUmaskIsTheOwnersWhole) {
  const mode_t previous = ::umask(0277);
  requirePrivateFolder(root_ / "made");
  ::umask(previous);
  EXPECT_EQ(modeOf(root_ / "made"), 0700u);
}

TEST_F(PrivateFolderTest, AFileInTheWayFails) {
  const fs::path file = root_ / "taken";
  writeFileAtomically(file, "x");
  EXPECT_THROW(createPrivateFolders(file / "inner"), FileError);
}

}  // namespace
}  // namespace platform::files
