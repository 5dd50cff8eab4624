#include "platform/desktop/testing/fake_sleep_wake_notifier.h"

namespace platform::desktop::testing {

void FakeSleepWakeNotifier::announceWillSleep() {
  auto hold = std::make_shared<int>(0);
  lastDelay_ = hold;
  willSleep_.notify(SleepDelay(std::move(hold)));
}

}  // namespace platform::desktop::testing
