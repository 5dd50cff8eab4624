#include "platform/testing/removal_on_termination.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/testing/temporary_folder.h"

namespace platform::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::array kEndingSignals{SIGTERM, SIGINT};
// What the pipe carries besides a signal's number: the last folder went, the watcher stops.
constexpr unsigned char kStopWatching = 0;

// Written before the handlers go in and read by them: the process they belong to. A child forked
// from it (a death test, or a helper on its way to exec) keeps them until it execs.
std::atomic<pid_t> watchedProcess{0};
std::atomic<int> signalPipeInput{-1};

void handleEndingSignal(int signal) {
  if (::getpid() != watchedProcess.load()) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  const int savedErrno = errno;
  const auto number = static_cast<unsigned char>(signal);
  // Only async-signal-safe calls here: the watcher does the rest.
  [[maybe_unused]] const ssize_t written = ::write(signalPipeInput.load(), &number, 1);
  errno = savedErrno;
}

class TerminationWatch {
 public:
  TerminationWatch() = default;
  TerminationWatch(const TerminationWatch&) = delete;
  TerminationWatch& operator=(const TerminationWatch&) = delete;
  // A program that calls exit() while a folder is watched ends with the watcher still waiting.
  ~TerminationWatch() {
    if (watcher_.joinable()) watcher_.detach();
  }

  void add(fs::path folder) {
    const std::lock_guard lock(mutex_);
    folders_.push_back(std::move(folder));
    if (folders_.size() == 1) start();
  }

  void remove(const fs::path& folder) {
    std::unique_lock lock(mutex_);
    folders_.erase(std::find(folders_.begin(), folders_.end(), folder));
    if (!folders_.empty()) return;
    for (std::size_t index = 0; index < kEndingSignals.size(); ++index) {
      ::sigaction(kEndingSignals[index], &previous_[index], nullptr);
    }
    lock.unlock();
    [[maybe_unused]] const ssize_t written = ::write(pipe_[1], &kStopWatching, 1);
    watcher_.join();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
    signalPipeInput.store(-1);
  }

 private:
  void start() {
    if (::pipe2(pipe_.data(), O_CLOEXEC) != 0) {
      throw std::system_error(errno, std::system_category(), "pipe for the termination watch");
    }
    signalPipeInput.store(pipe_[1]);
    watchedProcess.store(::getpid());
    // The watcher never takes the signals itself: the handler it would run writes to the pipe
    // it is waiting on.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : kEndingSignals) sigaddset(&ending, signal);
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &ending, &before);
    watcher_ = std::thread([this] { watch(); });
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);

    struct sigaction action {};
    action.sa_handler = handleEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t index = 0; index < kEndingSignals.size(); ++index) {
      ::sigaction(kEndingSignals[index], &action, &previous_[index]);
    }
  }

  void watch() {
    unsigned char received = kStopWatching;
    while (::read(pipe_[0], &received, 1) < 0 && errno == EINTR) {
    }
    if (received == kStopWatching) return;
    std::vector<fs::path> folders;
    {
      const std::lock_guard lock(mutex_);
      folders = folders_;
    }
    // The program's other threads run on meanwhile and may still be writing into a folder.
    for (const fs::path& folder : folders) {
      for (int attempt = 0; attempt < 3 && fs::exists(folder); ++attempt) removeFolderTree(folder);
    }
    const int signal = received;
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    _exit(128 + signal);
  }

  std::mutex mutex_;
  std::vector<fs::path> folders_;
  std::array<int, 2> pipe_{-1, -1};
  std::array<struct sigaction, kEndingSignals.size()> previous_{};
  std::thread watcher_;
};

TerminationWatch& terminationWatch() {
  static TerminationWatch watch;
  return watch;
}

}  // namespace

RemovalOnTermination::RemovalOnTermination(fs::path folder) : folder_(std::move(folder)) {
  terminationWatch().add(folder_);
}

RemovalOnTermination::~RemovalOnTermination() { terminationWatch().remove(folder_); }

}  // namespace platform::testing
