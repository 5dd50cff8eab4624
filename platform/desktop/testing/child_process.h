#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/temporary_folder.h"

namespace platform::desktop::testing {

// Whether `program` is found on PATH, where a ChildProcess looks for it.
bool onSearchPath(const std::string& program);

// A helper program a test starts, with one pipe from it: the child writes to `reportFd` (a
// descriptor number it is told on its command line, or its standard output). Stopped by its pid.
// It is tied to the test (platform/testing/helper_process.h): it ends with the test program, and
// what it writes to its standard output and error goes to a log of its own (output()), never to
// the test's. The child's TMPDIR is a private folder of this object's, removed once the child is
// reaped: a child stopped by a signal runs no clean-up of its own, so what it made there goes
// with it.
class ChildProcess {
 public:
  // Starts `arguments` (the program first, looked up in PATH); the child finds the write end of
  // the report pipe at `reportFd`, and "{fd}" in an argument is replaced by that number. Throws
  // std::runtime_error when the program cannot start.
  ChildProcess(std::vector<std::string> arguments, int reportFd);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line the child reported, without its line feed; none when the child closed the
  // pipe, or when nothing came within the event limit (a child that hangs).
  std::optional<std::string> readLine();

  pid_t pid() const { return pid_; }

  // Whether the child has ended (and is reaped), for a child that reports nothing on its pipe.
  bool hasExited();

  // The child's TMPDIR.
  const std::filesystem::path& temporaryFolder() const { return temporaryFolder_.path(); }

  // What the child wrote to its standard output and error so far, for a failure's message.
  std::string output() const;

 private:
  platform::testing::TemporaryFolder temporaryFolder_{"sayl-test-child"};
  pid_t pid_ = -1;
  int readFd_ = -1;
  std::string buffer_;
};

}  // namespace platform::desktop::testing
