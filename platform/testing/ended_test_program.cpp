#include "platform/testing/ended_test_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "platform/files/file_descriptor.h"
#include "platform/files/read_file.h"
#include "platform/testing/event_limit.h"
#include "platform/testing/helper_process.h"

namespace platform::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The parent of process `pid` from its stat line, or 0 when it is gone.
pid_t parentOf(pid_t pid) {
  const std::string stat =
      files::readWholeFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
  // The command name in parentheses may hold anything; the state and the parent follow it.
  const std::size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos || nameEnd + 4 >= stat.size()) return 0;
  const std::string_view parent = std::string_view(stat).substr(nameEnd + 4);
  pid_t value = 0;
  std::from_chars(parent.data(), parent.data() + parent.size(), value);
  return value;
}

// Every process below `root`, however far down.
std::set<pid_t> descendantsOf(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  std::error_code error;
  for (fs::directory_iterator entry("/proc", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    pid_t pid = 0;
    const auto [last, failed] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (failed != std::errc() || last != name.data() + name.size()) continue;
    if (const pid_t parent = parentOf(pid); parent > 0) children.emplace(parent, pid);
  }
  std::set<pid_t> found;
  std::vector<pid_t> toVisit{root};
  while (!toVisit.empty()) {
    const pid_t next = toVisit.back();
    toVisit.pop_back();
    const auto [first, last] = children.equal_range(next);
    for (auto child = first; child != last; ++child) {
      if (found.insert(child->second).second) toVisit.push_back(child->second);
    }
  }
  return found;
}

std::string commandLineOf(pid_t pid) {
  std::string line = files::readWholeFile("/proc/" + std::to_string(pid) + "/cmdline").value_or("");
  std::replace(line.begin(), line.end(), '\0', ' ');
  return std::to_string(pid) + " " + line;
}

// Reads `fd` into `output` until `done` says so, the pipe closes (true) or `giveUp` comes.
template <typename Done>
bool readUntil(int fd, std::string& output, Clock::time_point giveUp, Done done) {
  while (!done(output)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now());
    if (left.count() <= 0) return false;
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    output.append(chunk, static_cast<std::size_t>(got));
  }
  return false;
}

// The processes below this one that were not there before, the zombies among them reaped.
std::set<pid_t> newDescendants(const std::set<pid_t>& before) {
  std::set<pid_t> found;
  for (const pid_t pid : descendantsOf(::getpid())) {
    if (before.contains(pid)) continue;
    // An orphan that ended is this process's child now, a zombie until it is reaped.
    if (::waitpid(pid, nullptr, WNOHANG) == pid) continue;
    found.insert(pid);
  }
  return found;
}

}  // namespace

EndedTestProgram endTestProgram(const std::vector<std::string>& arguments,
                                const std::map<std::string, std::string>& environment,
                                const std::string& ready, int signal) {
  const int wasSubreaper = [] {
    int flag = 0;
    ::prctl(PR_GET_CHILD_SUBREAPER, &flag);
    return flag;
  }();
  // The program's orphans come to this process rather than to init, and so stay in sight.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const std::set<pid_t> before = descendantsOf(::getpid());

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const files::FileDescriptor readEnd(ends[0]);
  pid_t program = -1;
  {
    const files::FileDescriptor writeEnd(ends[1]);
    program = startHelper({.arguments = arguments,
                           .environment = environmentWith(environment),
                           .output = writeEnd.get()});
  }

  EndedTestProgram ended;
  ended.pid = program;
  const auto giveUp = Clock::now() + eventLimit();
  const std::string readyLine = ready + "\n";
  readUntil(readEnd.get(), ended.output, giveUp,
            [&](const std::string& output) { return output.find(readyLine) != std::string::npos; });
  ended.wasReady = ended.output.find(readyLine) != std::string::npos;
  ended.started = descendantsOf(program);
  ::kill(program, ended.wasReady ? signal : SIGKILL);
  // Its helpers are told at once that it ended; a quarter of the limit is far above what any
  // needs to go, even on a busy machine.
  const auto gone = Clock::now() + eventLimit() / 4;
  ended.outputClosed =
      readUntil(readEnd.get(), ended.output, gone, [](const std::string&) { return false; });
  while (::waitpid(program, nullptr, 0) < 0 && errno == EINTR) {
  }

  std::set<pid_t> left = newDescendants(before);
  while (!left.empty() && Clock::now() < gone) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    left = newDescendants(before);
  }
  for (const pid_t pid : left) ended.leftovers.push_back(commandLineOf(pid));
  // Ended, they come to this process to be reaped, those started below them too.
  while (!left.empty()) {
    for (const pid_t pid : left) ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    left = newDescendants(before);
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, wasSubreaper);
  return ended;
}

}  // namespace platform::testing
