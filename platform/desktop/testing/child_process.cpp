#include "platform/desktop/testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "platform/testing/event_limit.h"

namespace platform::desktop::testing {

namespace {

// The program's path as execvp would find it, resolved before fork: after fork only
// async-signal-safe calls may run.
std::string resolve(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string candidate = folders.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return program;
}

// This process's environment with TMPDIR set to `folder`.
std::vector<std::string> environmentWithTmpdir(const std::filesystem::path& folder) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("TMPDIR=")) entries.emplace_back(*entry);
  }
  entries.push_back("TMPDIR=" + folder.string());
  return entries;
}

}  // namespace

bool onSearchPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

ChildProcess::ChildProcess(std::vector<std::string> arguments, int reportFd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  readFd_ = fds[0];
  for (std::string& argument : arguments) {
    const auto at = argument.find("{fd}");
    if (at != std::string::npos) argument.replace(at, 4, std::to_string(reportFd));
  }
  const std::string program = resolve(arguments.front());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = environmentWithTmpdir(temporaryFolder_.path());
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const pid_t parent = getpid();

  pid_ = fork();
  if (pid_ == 0) {
    // The helper goes with the test process, also when a test crashes: an orphaned server would
    // hold the test's output open and its display taken.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    if (fds[1] == reportFd) {
      fcntl(reportFd, F_SETFD, 0);
    } else {
      dup2(fds[1], reportFd);
    }
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0 && reportFd != STDOUT_FILENO) dup2(quiet, STDOUT_FILENO);
    if (quiet >= 0 && reportFd != STDERR_FILENO) dup2(quiet, STDERR_FILENO);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(fds[1]);
  if (pid_ < 0) {
    close(readFd_);
    throw std::runtime_error("cannot start " + arguments.front());
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  if (readFd_ >= 0) close(readFd_);
}

bool ChildProcess::hasExited() {
  if (pid_ <= 0) return true;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  pid_ = -1;
  return true;
}

std::optional<std::string> ChildProcess::readLine() {
  const auto deadline = std::chrono::steady_clock::now() + platform::testing::eventLimit();
  while (true) {
    const auto end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fd{readFd_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[256];
    const ssize_t count = read(readFd_, chunk, sizeof chunk);
    if (count <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(count));
  }
}

}  // namespace platform::desktop::testing
