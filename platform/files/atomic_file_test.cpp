#include "platform/files/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/another_user.h"
#include "platform/testing/helper_process.h"

namespace platform::files {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() / ("sayl-atomic-file-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }

  static mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
  }

  std::vector<fs::path> entries() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) found.push_back(entry);
    return found;
  }

  fs::path folder_;
};

TEST_F(AtomicFileTest, NewFileInMissingFoldersIsPrivateAndComplete) {
  const fs::path target = folder_ / "a" / "b" / "settings.json";
  const std::string contents("{\"x\":1}\n\0tail", 13);

  writeFileAtomically(target, contents);

  EXPECT_EQ(contentsOf(target), contents);
  EXPECT_EQ(modeOf(target), 0600u);
}

TEST_F(AtomicFileTest, ReplacingKeepsThePermissionsAndLeavesNoTemporaryFile) {
  const fs::path target = folder_ / "settings.json";
  writeFileAtomically(target, "old contents that are longer");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

  writeFileAtomically(target, "new");

  EXPECT_EQ(contentsOf(target), "new");
  EXPECT_EQ(modeOf(target), 0640u);
  EXPECT_EQ(entries(), std::vector<fs::path>{target});
}

TEST_F(AtomicFileTest, EmptyContentsMakeAnEmptyFile) {
  const fs::path target = folder_ / "empty";
  writeFileAtomically(target, "");
  EXPECT_TRUE(fs::is_regular_file(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(AtomicFileTest, FailedReplaceThrowsWithThePathAndReasonAndRemovesTheTemporaryFile) {
  const fs::path target = folder_ / "occupied";
  fs::create_directory(target);
  fs::create_directory(target / "inside");

  try {
    writeFileAtomically(target, "contents");
    FAIL() << "expected a FileError";
  } catch (const FileError& error) {
    EXPECT_EQ(error.kind(), FileErrorKind::io);
    EXPECT_NE(std::string(error.what()).find(target.string()), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(std::strerror(EISDIR)), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(entries().size(), 2u);
}

TEST_F(AtomicFileTest, AFileInPlaceOfAFolderIsReported) {
  const fs::path blocker = folder_ / "blocker";
  writeFileAtomically(blocker, "not a folder");
  const fs::path target = blocker / "settings.json";

  try {
    writeFileAtomically(target, "contents");
    FAIL() << "expected a FileError";
  } catch (const FileError& error) {
    EXPECT_NE(std::string(error.what()).find(target.string()), std::string::npos) << error.what();
  }
  EXPECT_EQ(contentsOf(blocker), "not a folder");
}

// A write killed between writing and renaming leaves its hidden temporary file, which the sweep
// removes; nothing else goes: not a fresh one, not one a live writer holds, not another file's,
// not a name that only looks alike, not what is no regular file, not another user's.
TEST_F(AtomicFileTest, TheSweepRemovesOnlyTheFilesAbandonedWritesLeft) {
  const fs::path target = folder_ / "defaults.json";
  writeFileAtomically(target, "{}");
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(2);
  const auto leave = [&](const char* name, bool old = true) {
    writeFileAtomically(folder_ / name, "left");
    if (old) fs::last_write_time(folder_ / name, past);
    return folder_ / name;
  };
  const fs::path abandoned = leave(".defaults.json.Ab3dE9");
  const fs::path alsoAbandoned = leave(".defaults.json.zzzzzz");
  const std::vector<fs::path> kept = {
      leave(".defaults.json.fresh1", false), leave(".defaults.json.tmp"),
      leave(".defaults.json.Ab3dE9x"),       leave(".defaults.json.Ab3d-9"),
      leave(".history.json.Ab3dE9"),         leave("defaults.json.Ab3dE9"),
  };
  const fs::path held = leave(".defaults.json.HELD00");
  fs::create_symlink(target, folder_ / ".defaults.json.Link00");
  fs::create_directory(folder_ / ".defaults.json.Fold00");
  ASSERT_EQ(::mkfifo((folder_ / ".defaults.json.Fifo00").c_str(), 0600), 0);
  for (const char* name :
       {".defaults.json.Link00", ".defaults.json.Fold00", ".defaults.json.Fifo00"}) {
    const timespec twoHoursAgo{.tv_sec = ::time(nullptr) - 2 * 3600, .tv_nsec = 0};
    const timespec times[2] = {twoHoursAgo, twoHoursAgo};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder_ / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  const bool anotherUser = testing::canActAsAnotherUser();
  if (anotherUser) {
    const fs::path theirs = leave(".defaults.json.Their0");
    ASSERT_EQ(::chown(theirs.c_str(), testing::kAnotherUser, testing::kAnotherUser), 0);
  }

  // A writer in another process, still at work on its file.
  int toChild[2];
  int toParent[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(toParent), 0);
  const pid_t writer = platform::testing::forkTiedChild();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const int fd = ::open(held.c_str(), O_RDONLY);
    const char locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    ssize_t ignored = ::write(toParent[1], &locked, 1);
    char go = 0;
    ignored = ::read(toChild[0], &go, 1);
    static_cast<void>(ignored);
    ::_exit(0);
  }
  char locked = 0;
  ASSERT_EQ(::read(toParent[0], &locked, 1), 1);
  ASSERT_EQ(locked, 'y');

  std::vector<fs::path> removed = removeAbandonedTemporaryFiles(target, std::chrono::hours(1));
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<fs::path>{abandoned, alsoAbandoned}));

  ASSERT_EQ(::write(toChild[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) ::close(fd);

  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_FALSE(fs::exists(alsoAbandoned));
  for (const fs::path& file : kept) EXPECT_EQ(contentsOf(file), "left") << file;
  EXPECT_TRUE(fs::exists(held));
  for (const char* name :
       {".defaults.json.Link00", ".defaults.json.Fold00", ".defaults.json.Fifo00"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder_ / name))) << name;
  }
  if (anotherUser) {
    EXPECT_TRUE(fs::exists(folder_ / ".defaults.json.Their0"));
  }
  EXPECT_EQ(contentsOf(target), "{}");

  // Its writer gone, the held file is as abandoned as the others.
  EXPECT_EQ(removeAbandonedTemporaryFiles(target, std::chrono::hours(1)),
            std::vector<fs::path>{held});
}

}  // namespace
}  // namespace platform::files
