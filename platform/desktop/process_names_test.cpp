#include "platform/desktop/process_names.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/desktop/testing/child_process.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/wait_until.h"

namespace platform::desktop {
namespace {

namespace fs = std::filesystem;

// A program started through a link, as x-terminal-emulator starts the user's terminal: the
// process goes by the link's name, its program file by the program's own.
TEST(ProcessNamesTest, AProgramStartedThroughALinkGoesByBothNames) {
  const platform::testing::TemporaryFolder folder;
  fs::create_symlink(fs::canonical("/bin/sleep"), folder / "launcher");
  testing::ChildProcess child({(folder / "launcher").string(), "60"}, 1);
  ASSERT_TRUE(platform::testing::waitUntil([&] { return processName(child.pid()) == "launcher"; },
                                           "the child to run the program"));
  EXPECT_EQ(programFileName(child.pid()), "sleep");
}

// A package upgrade replaces the file a running terminal was started from: the system marks its
// name, and the mark is no part of the program's name.
TEST(ProcessNamesTest, AReplacedProgramFileStillNamesTheProgram) {
  const platform::testing::TemporaryFolder folder;
  const fs::path program = folder / "my-terminal";
  fs::copy_file("/bin/sleep", program);
  fs::permissions(program, fs::perms::owner_all);
  testing::ChildProcess child({program.string(), "60"}, 1);
  ASSERT_TRUE(platform::testing::waitUntil(
      [&] { return processName(child.pid()) == "my-terminal"; }, "the child to run the program"));
  fs::remove(program);
  EXPECT_EQ(programFileName(child.pid()), "my-terminal");
}

TEST(ProcessNamesTest, AProcessThatIsGoneHasNoNames) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_EQ(processName(child), "");
  EXPECT_EQ(programFileName(child), "");
}

}  // namespace
}  // namespace platform::desktop
