#include "platform/files/file_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/files/atomic_file.h"
#include "platform/testing/another_user.h"
#include "platform/testing/temporary_folder.h"

namespace platform::files {
namespace {

namespace fs = std::filesystem;

TEST(FileLock, OneHolderAtATimeAndFreeOnceItLetsGo) {
  const platform::testing::TemporaryFolder folder;
  const fs::path file = folder / "sayl.lock";
  EXPECT_FALSE(FileLock::isHeld(file));
  {
    std::optional<FileLock> first = FileLock::take(file);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(FileLock::isHeld(file));
    // Another open of the same file, even in this process, finds it held, and looking at it
    // neither takes it nor lets it go.
    EXPECT_FALSE(FileLock::take(file).has_value());
    EXPECT_TRUE(FileLock::isHeld(file));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
    std::ifstream contents(file);
    std::string pid;
    contents >> pid;
    EXPECT_EQ(pid, std::to_string(::getpid()));
  }
  EXPECT_FALSE(FileLock::isHeld(file));
  EXPECT_TRUE(FileLock::take(file).has_value());
}

// What stands at the lock's name that no launch of ours made is no lock held: it cannot be taken,
// and says why, and nobody holds it.
TEST(FileLock, WhatIsNoLockFileOfTheUsersIsRefusedAndNotHeld) {
  const platform::testing::TemporaryFolder folder;
  const fs::path target = folder / "target";
  std::ofstream(target) << "x";
  const struct {
    const char* name;
    bool needsRoot;
    void (*put)(const fs::path& at, const fs::path& target);
    const char* refusal;
  } cases[] = {
      {"a link", false, [](const fs::path& at, const fs::path& to) { fs::create_symlink(to, at); },
       "not a regular file"},
      {"a pipe", false, [](const fs::path& at, const fs::path&) { ::mkfifo(at.c_str(), 0600); },
       "not a regular file"},
      {"a folder", false, [](const fs::path& at, const fs::path&) { fs::create_directory(at); },
       "Is a directory"},
      {"another user's file", true,
       [](const fs::path& at, const fs::path&) {
         std::ofstream(at) << "x";
         static_cast<void>(::chown(at.c_str(), platform::testing::kAnotherUser, 0));
       },
       "owned by another user"},
  };
  for (const auto& c : cases) {
    if (c.needsRoot && !platform::testing::canActAsAnotherUser()) continue;
    const fs::path file = folder / (std::string(c.name) + ".lock");
    c.put(file, target);
    try {
      FileLock::take(file);
      ADD_FAILURE() << c.name << " was taken";
    } catch (const FileError& refusal) {
      EXPECT_EQ(std::string(refusal.what()),
                "Cannot write the lock " + file.string() + ": " + c.refusal)
          << c.name;
    }
    EXPECT_FALSE(FileLock::isHeld(file)) << c.name;
  }
  EXPECT_FALSE(FileLock::isHeld(target));
}

}  // namespace
}  // namespace platform::files
