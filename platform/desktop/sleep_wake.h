#pragma once

#include <functional>
#include <memory>

namespace platform::desktop {

// Holds the system's sleep back while any copy of it lives (bounded by the system's own delay
// limit, five seconds by default on logind). A will-sleep observer keeps a copy while it puts
// its work to rest, then drops or releases it.
class SleepDelay {
 public:
  SleepDelay() = default;
  explicit SleepDelay(std::shared_ptr<void> hold) : hold_(std::move(hold)) {}

  void release() { hold_.reset(); }
  bool isHolding() const { return hold_ != nullptr; }

 private:
  std::shared_ptr<void> hold_;
};

// Ends an observation when destroyed.
class Subscription {
 public:
  virtual ~Subscription() = default;
};

// The system's sleep and wake announcements. Observers run on the main thread, in the order they
// were added; an observer added while others run hears of the next announcement only.
class SleepWakeNotifier {
 public:
  using WillSleepObserver = std::function<void(SleepDelay delay)>;
  using DidWakeObserver = std::function<void()>;

  virtual ~SleepWakeNotifier() = default;

  [[nodiscard]] virtual std::unique_ptr<Subscription> observeWillSleep(
      WillSleepObserver observer) = 0;
  [[nodiscard]] virtual std::unique_ptr<Subscription> observeDidWake(DidWakeObserver observer) = 0;
};

}  // namespace platform::desktop
