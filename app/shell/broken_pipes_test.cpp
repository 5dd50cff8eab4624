#include "app/shell/broken_pipes.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

namespace sayl {
namespace {

// Runs `body` in a child process, whose exit status it answers (128 + n for a signal n).
template <typename Body>
int statusOfChild(Body body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

TEST(BrokenPipesTest, AWriteToAGoneReaderFailsInsteadOfEndingTheProcess) {
  const int status = statusOfChild([] {
    takeBrokenPipesAsErrors();
    int ends[2];
    if (::pipe(ends) != 0) return 2;
    ::close(ends[0]);
    const char byte = 'x';
    const ssize_t written = ::write(ends[1], &byte, 1);
    return written == -1 && errno == EPIPE ? 0 : 3;
  });
  EXPECT_EQ(status, 0) << "128 + " << SIGPIPE << " is the process ended by the signal";
}

// What the kernel shows of a process's ignored signals: the mask of "SigIgn:" in its status.
TEST(BrokenPipesTest, AProgramStartedAfterwardsHasTheSignalsUsualAction) {
  // The shell started afresh reads its own status: bit SIGPIPE - 1 set means ignored. Made
  // before the fork, as the child of a process with threads may not allocate.
  const std::string check =
      "mask=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status); [ $(( 0x$mask & (1 << (" +
      std::to_string(SIGPIPE) + " - 1)) )) -eq 0 ]";
  const int status = statusOfChild([&check] {
    takeBrokenPipesAsErrors();
    ::execl("/bin/sh", "sh", "-c", check.c_str(), static_cast<char*>(nullptr));
    return 4;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace sayl
