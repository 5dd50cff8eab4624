#include "platform/desktop/testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "platform/files/file_descriptor.h"
#include "platform/files/read_file.h"
#include "platform/testing/event_limit.h"
#include "platform/testing/helper_process.h"

namespace platform::desktop::testing {

namespace {

constexpr const char* kOutputLog = "output.log";

}  // namespace

bool onSearchPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

ChildProcess::ChildProcess(std::vector<std::string> arguments, int reportFd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  readFd_ = fds[0];
  const files::FileDescriptor writeEnd(fds[1]);
  for (std::string& argument : arguments) {
    const auto at = argument.find("{fd}");
    if (at != std::string::npos) argument.replace(at, 4, std::to_string(reportFd));
  }
  const files::FileDescriptor log(open((temporaryFolder_ / kOutputLog).c_str(),
                                       O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  try {
    pid_ = platform::testing::startHelper({.arguments = std::move(arguments),
                                           .environment = platform::testing::environmentWith(
                                               {{"TMPDIR", temporaryFolder_.path().string()}}),
                                           .output = log.get(),
                                           .report = writeEnd.get(),
                                           .reportAt = reportFd});
  } catch (...) {
    close(readFd_);
    throw;
  }
}

ChildProcess::~ChildProcess() {
  platform::testing::endHelper(pid_);
  if (readFd_ >= 0) close(readFd_);
}

bool ChildProcess::hasExited() {
  if (pid_ <= 0) return true;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  pid_ = -1;
  return true;
}

std::string ChildProcess::output() const {
  return files::readWholeFile(temporaryFolder_ / kOutputLog).value_or("");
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
