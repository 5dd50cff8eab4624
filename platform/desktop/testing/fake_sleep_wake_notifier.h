#pragma once

#include <memory>

#include "platform/desktop/observer_list.h"
#include "platform/desktop/sleep_wake.h"

namespace platform::desktop::testing {

// Announces sleep and wake when the test says so and tells whether an observer still holds the
// sleep back.
class FakeSleepWakeNotifier : public SleepWakeNotifier {
 public:
  std::unique_ptr<Subscription> observeWillSleep(WillSleepObserver observer) override {
    return willSleep_.add(std::move(observer));
  }
  std::unique_ptr<Subscription> observeDidWake(DidWakeObserver observer) override {
    return didWake_.add(std::move(observer));
  }

  // Tells every will-sleep observer; the sleep is held back until each has dropped its delay.
  void announceWillSleep();
  void announceDidWake() { didWake_.notify(); }

  // Some observer still holds the delay of the latest will-sleep announcement.
  bool isSleepHeldBack() const { return !lastDelay_.expired(); }
  bool hasObservers() const { return !willSleep_.empty() || !didWake_.empty(); }

 private:
  ObserverList<SleepDelay> willSleep_;
  ObserverList<> didWake_;
  std::weak_ptr<void> lastDelay_;
};

}  // namespace platform::desktop::testing
