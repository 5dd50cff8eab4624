#include "platform/desktop/pseudo_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/desktop/process_names.h"
#include "platform/desktop/testing/child_process.h"
#include "platform/testing/wait_until.h"

namespace platform::desktop {
namespace {

using testing::ChildProcess;

struct HoldingCase {
  const char* name;
  // The command, with "{pts}" for the name of a terminal's other end the test holds the master of.
  std::vector<std::string> command;
  PseudoTerminalMaster expected;

  friend void PrintTo(const HoldingCase& c, std::ostream* out) { *out << c.name; }
};

class PseudoTerminalHoldingTest : public ::testing::TestWithParam<HoldingCase> {};

// A terminal is what holds the master, however it is named; a program running inside one holds
// only the other end.
TEST_P(PseudoTerminalHoldingTest, TellsAProcessThatHoldsAMasterOrStartedOneThatDoes) {
  // Not passed on: the program inside the terminal gets the other end only.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string pts = ptsname(master);
  std::vector<std::string> command = GetParam().command;
  for (std::string& argument : command) {
    if (const auto at = argument.find("{pts}"); at != std::string::npos) {
      argument.replace(at, 5, pts);
    }
  }
  ChildProcess child(command, 1);
  // Until it starts its program, the child is a copy of the test.
  const std::string test = programFileName(getpid());
  ASSERT_TRUE(platform::testing::waitUntil([&] { return programFileName(child.pid()) != test; },
                                           "the child to start its program"));
  if (GetParam().expected == PseudoTerminalMaster::held) {
    EXPECT_TRUE(platform::testing::waitUntil(
        [&] { return pseudoTerminalMaster(child.pid()) == PseudoTerminalMaster::held; },
        "the terminal to open its master"));
  } else {
    EXPECT_EQ(pseudoTerminalMaster(child.pid()), GetParam().expected);
  }
  close(master);
}

INSTANTIATE_TEST_SUITE_P(
    Processes, PseudoTerminalHoldingTest,
    ::testing::Values(HoldingCase{"ATerminal",
                                  {"script", "-q", "-c", "sleep 60", "/dev/null"},
                                  PseudoTerminalMaster::held},
                      // As an editor leaves its terminal panel to a helper process. The shell
                      // passes its end on, so the terminal goes with the test.
                      HoldingCase{"AProgramWhoseChildIsATerminal",
                                  {"sh", "-c",
                                   "script -q -c 'sleep 60' /dev/null & trap 'kill $!' TERM; wait"},
                                  PseudoTerminalMaster::held},
                      HoldingCase{"AProgramInATerminal",
                                  {"sh", "-c", "exec sleep 60 < {pts}"},
                                  PseudoTerminalMaster::notHeld},
                      HoldingCase{"APlainProgram", {"sleep", "60"}, PseudoTerminalMaster::notHeld}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PseudoTerminalTest, AProcessThatIsGoneCannotBeSeen) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_EQ(pseudoTerminalMaster(child), PseudoTerminalMaster::unseen);
  EXPECT_EQ(pseudoTerminalMaster(0), PseudoTerminalMaster::unseen);
}

// The system shows nobody what another user's process holds open: looked at as another user, a
// terminal of this one's cannot be told from any other program.
TEST(PseudoTerminalTest, AnotherUsersProcessCannotBeSeen) {
  if (geteuid() != 0) {
    struct stat init {};
    if (stat("/proc/1", &init) != 0 || init.st_uid == geteuid()) {
      GTEST_SKIP() << "no process of another user to look at";
    }
    EXPECT_EQ(pseudoTerminalMaster(1), PseudoTerminalMaster::unseen);
    return;
  }
  ChildProcess terminal({"script", "-q", "-c", "sleep 60", "/dev/null"}, 1);
  ASSERT_TRUE(platform::testing::waitUntil(
      [&] { return pseudoTerminalMaster(terminal.pid()) == PseudoTerminalMaster::held; },
      "the terminal to open its master"));
  // Nobody's: the saved user keeps the way back.
  ASSERT_EQ(seteuid(65534), 0);
  const PseudoTerminalMaster seen = pseudoTerminalMaster(terminal.pid());
  ASSERT_EQ(seteuid(0), 0);
  EXPECT_EQ(seen, PseudoTerminalMaster::unseen);
}

}  // namespace
}  // namespace platform::desktop
