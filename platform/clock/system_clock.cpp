#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/clock/alarm_queue.h"
#include "platform/clock/clock.h"

namespace platform::clock {
namespace {

[[noreturn]] void throwSystemError(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const { return fd_; }

 private:
  int fd_;
};

timespec toTimespec(Instant at) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(at.sinceOrigin);
  return timespec{static_cast<time_t>(seconds.count()),
                  static_cast<long>((at.sinceOrigin - seconds).count())};
}

// A clock of the kernel with one timer thread, started with the first alarm. The thread sleeps
// in a timerfd set to the earliest deadline on the clock's own time line, so an alarm on the
// boot-time clock fires on time after the computer slept; an eventfd wakes it when an earlier
// alarm arrives or the clock shuts down.
class SystemClock final : public Clock {
 public:
  explicit SystemClock(ClockKind kind)
      : id_(kind == ClockKind::continuous ? CLOCK_BOOTTIME : CLOCK_MONOTONIC),
        threadName_(kind == ClockKind::continuous ? "clock-boottime" : "clock-monotonic") {}

  // Runs at process exit: the timer thread finishes the callback it is in and ends.
  ~SystemClock() override {
    if (!thread_.joinable()) return;
    stopping_ = true;
    wake();
    if (thread_.get_id() == std::this_thread::get_id()) {
      // exit() was called from an alarm's callback: that call never returns to the loop.
      thread_.detach();
    } else {
      thread_.join();
    }
  }

  Instant now() const override {
    timespec value{};
    ::clock_gettime(id_, &value);
    return Instant{std::chrono::seconds(value.tv_sec) + std::chrono::nanoseconds(value.tv_nsec)};
  }

  std::unique_ptr<Alarm> alarmAt(Instant deadline, std::function<void()> fire) override {
    std::call_once(started_, [this] { startTimerThread(); });
    auto added = alarms_->add(deadline, std::move(fire));
    if (added.isEarliest) wake();
    return std::move(added.alarm);
  }

 private:
  void startTimerThread() {
    timer_ = std::make_unique<FileDescriptor>(::timerfd_create(id_, TFD_CLOEXEC | TFD_NONBLOCK));
    if (timer_->get() < 0) throwSystemError("timerfd_create");
    wakeup_ = std::make_unique<FileDescriptor>(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wakeup_->get() < 0) throwSystemError("eventfd");
    thread_ = std::thread([this] { runTimerThread(); });
  }

  void runTimerThread() {
    ::pthread_setname_np(::pthread_self(), threadName_);
    while (!stopping_) {
      while (!stopping_) {
        auto firing = alarms_->takeDue(now());
        if (!firing) break;
        firing->run();
      }
      arm(alarms_->earliestDeadline());
      std::array<pollfd, 2> watched{pollfd{timer_->get(), POLLIN, 0},
                                    pollfd{wakeup_->get(), POLLIN, 0}};
      ::poll(watched.data(), watched.size(), -1);
      drain(*timer_);
      drain(*wakeup_);
    }
  }

  void arm(std::optional<Instant> deadline) {
    itimerspec setting{};
    if (deadline) {
      // A zero value would disarm the timer; a deadline that early is long past anyway.
      constexpr Instant earliest{std::chrono::nanoseconds(1)};
      setting.it_value = toTimespec(std::max(*deadline, earliest));
    }
    ::timerfd_settime(timer_->get(), TFD_TIMER_ABSTIME, &setting, nullptr);
  }

  void wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeup_->get(), &one, sizeof one);
  }

  static void drain(const FileDescriptor& fd) {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(fd.get(), &count, sizeof count);
  }

  const clockid_t id_;
  const char* const threadName_;
  const std::shared_ptr<AlarmQueue> alarms_ = AlarmQueue::create();
  std::once_flag started_;
  std::unique_ptr<FileDescriptor> timer_;
  std::unique_ptr<FileDescriptor> wakeup_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace

Clock& continuousClock() {
  static SystemClock clock(ClockKind::continuous);
  return clock;
}

Clock& suspendingClock() {
  static SystemClock clock(ClockKind::suspending);
  return clock;
}

}  // namespace platform::clock
