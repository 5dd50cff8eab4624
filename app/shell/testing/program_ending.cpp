#include "app/shell/testing/program_ending.h"

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "platform/files/read_file.h"
#include "platform/testing/abandoned_program_folders.h"
#include "platform/testing/ended_test_program.h"
#include "platform/testing/event_limit.h"
#include "platform/testing/event_wait.h"
#include "platform/testing/wait_until.h"

namespace sayl::testing {
namespace {

namespace fs = std::filesystem;

// Set in the copy of the program that a row starts and ends.
constexpr const char* kEndedCopy = "SAYL_TEST_ENDED_COPY";
constexpr const char* kStanding = "standing";

// XWayland's display lock names the compositor, which the signal meant for it may end before it
// removes the lock; the next X server to take that display would find it stale and clear it. The
// row clears those of `servers` at once.
void clearDisplayLocksOf(const std::set<pid_t>& servers) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/tmp", error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(".X") || !name.ends_with("-lock")) continue;
    const std::string display = name.substr(2, name.size() - 7);
    const std::string text = platform::files::readWholeFile(entry.path()).value_or("");
    pid_t pid = 0;
    const std::size_t digits = text.find_first_not_of(' ');
    if (digits == std::string::npos) continue;
    std::from_chars(text.data() + digits, text.data() + text.size(), pid);
    if (!servers.contains(pid)) continue;
    fs::remove(entry.path(), error);
    fs::remove(fs::path("/tmp/.X11-unix") / ("X" + display), error);
  }
}

}  // namespace

const ProgramEnding kProgramEndings[2] = {{"Aborts", SIGABRT}, {"IsKilled", SIGKILL}};

void expectNothingOutlivesTheProgram(
    const ProgramEnding& ending, const std::function<void(const std::function<void()>&)>& bringUp) {
  if (std::getenv(kEndedCopy) != nullptr) {
    // Ended by a signal on purpose, it writes no core file.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    bringUp([] {
      std::cout << kStanding << std::endl;
      platform::testing::letEventsRunFor(platform::testing::eventLimit());
    });
    return;
  }
  const ::testing::TestInfo& row = *::testing::UnitTest::GetInstance()->current_test_info();
  // Its folders where ctest's programs make theirs, where the sweep finds what it leaves.
  const fs::path temporary = fs::temp_directory_path().parent_path();
  const platform::testing::EndedTestProgram ended = platform::testing::endTestProgram(
      {fs::read_symlink("/proc/self/exe").string(),
       std::string("--gtest_filter=") + row.test_suite_name() + "." + row.name()},
      {{kEndedCopy, "1"}, {"TMPDIR", temporary.string()}}, kStanding, ending.signal);
  ASSERT_TRUE(ended.wasReady) << ended.output;
  // A stage that started nothing would show nothing of what outlives it.
  EXPECT_FALSE(ended.started.empty()) << "the stage started nothing\n" << ended.output;
  EXPECT_TRUE(ended.outputClosed) << "something still holds the program's output";
  EXPECT_EQ(ended.leftovers, std::vector<std::string>{});
  // What it made in the temporary folder, the folders a compositor needs there among it, is
  // named after it, and the next test program's sweep takes it away: once the kernel has let go
  // of the ended program's lock on it, which a busy machine may take a moment to do.
  const std::string itsOwn = "sayl-test-program-" + std::to_string(ended.pid) + "-";
  std::string left;
  const auto swept = [&] {
    platform::testing::sweepAbandonedProgramFolders(temporary);
    left.clear();
    for (const fs::directory_entry& entry : fs::directory_iterator(temporary)) {
      if (entry.path().filename().string().starts_with(itsOwn)) left += entry.path().string() + " ";
    }
    return left.empty();
  };
  EXPECT_TRUE(platform::testing::pollUntil(swept, "the ended program's folders to be swept"))
      << left;
  clearDisplayLocksOf(ended.started);
}

}  // namespace sayl::testing
