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
  FileDescriptor(int fd, const char* madeBy) : fd_(fd) {
    if (fd_ < 0) throwSystemError(madeBy);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { ::close(fd_); }

  int get() const { return fd_; }

 private:
  const int fd_;
};

Instant readClock(clockid_t id) {
  timespec value{};
  ::clock_gettime(id, &value);
  return Instant{std::chrono::seconds(value.tv_sec) + std::chrono::nanoseconds(value.tv_nsec)};
}

timespec toTimespec(Instant at) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(at.sinceOrigin);
  return timespec{static_cast<time_t>(seconds.count()),
                  static_cast<long>((at.sinceOrigin - seconds).count())};
}

// The thread that fires one kernel clock's alarms. It sleeps in a timerfd set to the earliest
// deadline on the clock's own time line, so an alarm on the boot-time clock fires on time after
// the computer slept. A thread that sets an earlier alarm re-arms the timerfd itself rather than
// waking this one to do it: a periodic watchdog then costs one wake-up a period, not two, which
// is what an idle application spends its CPU time on. An eventfd wakes it when the clock shuts
// down.
// The running thread keeps this object alive: a callback that ends the process (exit() on the
// timer thread) leaves it intact for the threads that still run meanwhile.
class TimerThread {
 public:
  TimerThread(clockid_t clock, const char* name, std::shared_ptr<AlarmQueue> alarms)
      : clock_(clock),
        name_(name),
        alarms_(std::move(alarms)),
        timer_(::timerfd_create(clock, TFD_CLOEXEC | TFD_NONBLOCK), "timerfd_create"),
        wakeup_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "eventfd") {}

  static std::shared_ptr<TimerThread> start(clockid_t clock, const char* name,
                                            std::shared_ptr<AlarmQueue> alarms) {
    auto timer = std::make_shared<TimerThread>(clock, name, std::move(alarms));
    timer->thread_ = std::thread([timer] { timer->run(); });
    return timer;
  }

  // Sets the timerfd to the earliest pending deadline. Whoever arms last saw the newest queue, so
  // the timer thread and a thread adding an alarm never leave it set to a stale deadline.
  void armForEarliest() {
    std::lock_guard lock(arming_);
    itimerspec setting{};
    if (const auto deadline = alarms_->earliestDeadline()) {
      // A zero value would disarm the timer; a deadline that early is long past anyway.
      constexpr Instant earliest{std::chrono::nanoseconds(1)};
      setting.it_value = toTimespec(std::max(*deadline, earliest));
    }
    ::timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &setting, nullptr);
  }

  // The thread finishes the callback it is in and ends.
  void stop() {
    stopping_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeup_.get(), &one, sizeof one);
    if (thread_.get_id() == std::this_thread::get_id()) {
      // exit() was called from an alarm's callback: that call never returns to the loop.
      thread_.detach();
    } else {
      thread_.join();
    }
  }

 private:
  void run() {
    ::pthread_setname_np(::pthread_self(), name_);
    while (!stopping_) {
      while (!stopping_) {
        auto firing = alarms_->takeDue(readClock(clock_));
        if (!firing) break;
        firing->run();
      }
      armForEarliest();
      std::array<pollfd, 2> watched{pollfd{timer_.get(), POLLIN, 0},
                                    pollfd{wakeup_.get(), POLLIN, 0}};
      ::poll(watched.data(), watched.size(), -1);
      drain(timer_);
      drain(wakeup_);
    }
  }

  static void drain(const FileDescriptor& fd) {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(fd.get(), &count, sizeof count);
  }

  const clockid_t clock_;
  const char* const name_;
  const std::shared_ptr<AlarmQueue> alarms_;
  const FileDescriptor timer_;
  const FileDescriptor wakeup_;
  std::mutex arming_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// A clock of the kernel; its timer thread starts with the first alarm and stops at process exit.
class SystemClock final : public Clock {
 public:
  explicit SystemClock(ClockKind kind)
      : id_(kind == ClockKind::continuous ? CLOCK_BOOTTIME : CLOCK_MONOTONIC),
        threadName_(kind == ClockKind::continuous ? "clock-boottime" : "clock-monotonic") {}

  ~SystemClock() override {
    if (timer_) timer_->stop();
  }

  Instant now() const override { return readClock(id_); }

  std::unique_ptr<Alarm> alarmAt(Instant deadline, std::function<void()> fire) override {
    std::call_once(started_, [this] { timer_ = TimerThread::start(id_, threadName_, alarms_); });
    auto added = alarms_->add(deadline, std::move(fire));
    if (added.isEarliest) timer_->armForEarliest();
    return std::move(added.alarm);
  }

 private:
  const clockid_t id_;
  const char* const threadName_;
  const std::shared_ptr<AlarmQueue> alarms_ = AlarmQueue::create();
  std::once_flag started_;
  std::shared_ptr<TimerThread> timer_;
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
