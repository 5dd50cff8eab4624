#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace platform::testing {

// The processes a test starts beside it (servers, terminals, the application launched again)
// are tied to the test: each ends with the test program however it ends (a crash, an abort,
// ctest's kill at its time limit), and none holds the test's standard output or error, which
// ctest reads until the last process holding them has closed them. A helper left behind would
// keep ctest waiting, and its display or socket taken.

// Ties the calling process, a child the test `test` (its getpid() read before the fork) just
// forked, to the test: it is sent SIGTERM when the thread that forked it ends (so start helpers
// from a thread that outlives them, the test's own), and it ends at once where the test ended
// already. Its signals are as a fresh program's: none blocked, none ignored, none handled.
// Only async-signal-safe calls, for the time between fork and exec.
void tieToTest(pid_t test) noexcept;

// Points the calling process's standard input at /dev/null and its output and error at
// `output` (at /dev/null too where `output` is negative). Async-signal-safe.
void leaveTheTestsOutput(int output) noexcept;

// Forks a child tied to the test whose output goes to /dev/null, for a test that needs another
// process of its own (one that holds a lock, or only runs); returns as fork() does.
pid_t forkTiedChild();

struct HelperLaunch {
  // The program first, looked up on PATH.
  std::vector<std::string> arguments;
  // The helper's whole environment, "NAME=value" each (see environmentWith).
  std::vector<std::string> environment;
  // Where the helper's standard output and error go: a log file of the test's; /dev/null when
  // negative.
  int output = -1;
  // A descriptor the helper keeps, at the number `reportAt` (its standard output when 1): the
  // write end of a pipe it reports on. None when negative.
  int report = -1;
  int reportAt = -1;
};

// Starts a helper tied to the test, with no other descriptor of the test's than those named.
// Throws std::runtime_error, with the reason, when the program cannot be started.
pid_t startHelper(const HelperLaunch& launch);

// Ends a helper: SIGTERM, then SIGKILL when it is still there after `grace`, and reaps it.
void endHelper(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(2));

// This process's environment with `overrides` set in place of what it holds of the same names.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides);

}  // namespace platform::testing
