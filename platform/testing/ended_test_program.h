#pragma once

#include <sys/types.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform::testing {

// What a test program left once it was ended by a signal, with no clean-up of its own.
struct EndedTestProgram {
  // Its process id, which its folders are named after.
  pid_t pid = 0;
  // Whether it said `ready` before it was ended.
  bool wasReady = false;
  // The processes it had started by then, however far down.
  std::set<pid_t> started;
  // Whether its output pipe closed: a process it left holding the pipe keeps ctest waiting.
  bool outputClosed = false;
  // What it wrote to its standard output and error.
  std::string output;
  // The processes it started that still ran at the event limit, as "<pid> <command line>" each;
  // they are ended before this returns.
  std::vector<std::string> leftovers;
};

// Runs the test program `arguments` as ctest runs it (its standard output and error on one pipe
// this process reads), with `environment` set over this process's; once it wrote a line `ready`,
// ends it with `signal` (SIGKILL as ctest does at a test's time limit, SIGABRT or SIGSEGV as a
// crash does). Then waits, up to a quarter of the event limit, for its pipe to close and for
// every process it started to end: as their subreaper, this process sees each of them however far
// down they were started. The program's cases that are run so must not write a core file.
EndedTestProgram endTestProgram(const std::vector<std::string>& arguments,
                                const std::map<std::string, std::string>& environment,
                                const std::string& ready, int signal);

}  // namespace platform::testing
