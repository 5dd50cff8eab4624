#include "platform/testing/helper_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace platform::testing {
namespace {

// The program's path as execve wants it, found before the fork: after it only async-signal-safe
// calls may run.
std::string onPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  const std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string candidate = std::string(folders.substr(start, end - start)) + "/" + program;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return program;
}

// Every descriptor from `first` on goes at exec, whoever opened it and however: another thread
// of the test may have opened one without O_CLOEXEC a moment ago.
void closeOnExecFrom(unsigned first) noexcept {
  if (::syscall(SYS_close_range, first, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  rlimit limit{};
  const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
  for (rlim_t fd = first; fd < last; ++fd) ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

void writeAll(int fd, const void* data, std::size_t size) noexcept {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& string : strings) pointers.push_back(string.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

void tieToTest(pid_t test) noexcept {
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The test may have ended before the signal was asked for, and then none comes.
  if (::getppid() != test) ::_exit(127);
  // Ignored signals stay ignored across exec, and the mask stays as it was: a server that
  // inherited a blocked or ignored SIGTERM would outlive the signal meant to end it.
  struct sigaction fresh {};
  fresh.sa_handler = SIG_DFL;
  sigemptyset(&fresh.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &fresh, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void leaveTheTestsOutput(int output) noexcept {
  const int nothing = ::open("/dev/null", O_RDWR);
  const int into = output >= 0 ? output : nothing;
  if (nothing >= 0) ::dup2(nothing, STDIN_FILENO);
  if (into >= 0) {
    ::dup2(into, STDOUT_FILENO);
    ::dup2(into, STDERR_FILENO);
  }
  if (nothing > STDERR_FILENO) ::close(nothing);
}

pid_t forkTiedChild() {
  const pid_t test = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    tieToTest(test);
    leaveTheTestsOutput(-1);
  }
  return child;
}

pid_t startHelper(const HelperLaunch& launch) {
  if (launch.arguments.empty()) throw std::invalid_argument("a helper needs a program");
  const std::string program = onPath(launch.arguments.front());
  std::vector<std::string> arguments = launch.arguments;
  std::vector<std::string> environment = launch.environment;
  const std::vector<char*> argv = pointersTo(arguments);
  const std::vector<char*> envp = pointersTo(environment);
  // Carries exec's error back; closed by a successful exec.
  int failure[2];
  if (::pipe2(failure, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t test = ::getpid();

  const pid_t child = ::fork();
  if (child == 0) {
    tieToTest(test);
    leaveTheTestsOutput(launch.output);
    closeOnExecFrom(STDERR_FILENO + 1);
    if (launch.report >= 0) {
      if (launch.report == launch.reportAt) {
        ::fcntl(launch.reportAt, F_SETFD, 0);
      } else {
        ::dup2(launch.report, launch.reportAt);
      }
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    const int error = errno;
    writeAll(failure[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(failure[1]);
  if (child < 0) {
    ::close(failure[0]);
    throw std::runtime_error("cannot start " + launch.arguments.front() + ": fork failed");
  }
  int error = 0;
  ssize_t got = 0;
  do {
    got = ::read(failure[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(failure[0]);
  if (got == sizeof error) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw std::runtime_error("cannot start " + launch.arguments.front() + ": " +
                             std::strerror(error));
  }
  return child;
}

void endHelper(pid_t pid, std::chrono::milliseconds grace) {
  if (pid <= 0) return;
  const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  ::kill(pid, SIGTERM);
  if (exited >= 0) {
    pollfd end{exited, POLLIN, 0};
    while (::poll(&end, 1, static_cast<int>(grace.count())) < 0 && errno == EINTR) {
    }
    ::close(exited);
  }
  if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!overrides.contains(std::string(text.substr(0, text.find('='))))) {
      entries.emplace_back(text);
    }
  }
  for (const auto& [name, value] : overrides) entries.push_back(name + "=" + value);
  return entries;
}

}  // namespace platform::testing
