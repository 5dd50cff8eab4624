#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/models/stream_download.h"
#include "platform/clock/clock.h"

namespace corvane::testing {

// A clock whose every alarm is due at once: time jumps to its deadline and it fires on a thread
// of its own. Serving as the retry clock, it lets the pauses between attempts pass without
// waiting, while the stall watchdogs keep the real clock.
class InstantClock final : public platform::clock::Clock {
 public:
  platform::clock::Instant now() const override {
    return platform::clock::Instant{platform::clock::Duration(now_.load())};
  }

  std::unique_ptr<platform::clock::Alarm> alarmAt(platform::clock::Instant deadline,
                                                  std::function<void()> fire) override {
    auto current = now_.load();
    while (current < deadline.sinceOrigin.count() &&
           !now_.compare_exchange_weak(current, deadline.sinceOrigin.count())) {
    }
    return std::make_unique<Firing>(std::move(fire));
  }

 private:
  class Firing final : public platform::clock::Alarm {
   public:
    explicit Firing(std::function<void()> fire)
        : thread_([this, fire = std::move(fire)] {
            const std::lock_guard lock(mutex_);
            if (!cancelled_) fire();
          }) {}
    ~Firing() override { cancel(); }
    void cancel() override {
      {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
      }
      if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    }

   private:
    std::mutex mutex_;
    bool cancelled_ = false;
    std::thread thread_;
  };

  std::atomic<platform::clock::Duration::rep> now_{0};
};

// While alive, the pauses between download attempts pass at once.
class ScopedInstantRetries {
 public:
  ScopedInstantRetries() { DownloadUtils::setDefaultRetryClock(&clock_); }
  ~ScopedInstantRetries() { DownloadUtils::setDefaultRetryClock(nullptr); }
  ScopedInstantRetries(const ScopedInstantRetries&) = delete;
  ScopedInstantRetries& operator=(const ScopedInstantRetries&) = delete;

 private:
  InstantClock clock_;
};

}  // namespace corvane::testing
