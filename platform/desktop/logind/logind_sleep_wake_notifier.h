#pragma once

#include <QDBusConnection>
#include <QObject>

#include <memory>

#include "platform/desktop/observer_list.h"
#include "platform/desktop/sleep_wake.h"

namespace platform::desktop {

// Sleep and wake from logind: its PrepareForSleep signal, true before sleep and false after
// wake. While awake it holds a delay inhibitor lock, so that logind waits (up to its
// InhibitDelayMaxSec) until the will-sleep observers have dropped their SleepDelay; after wake it
// takes a new one. Main thread only.
class LogindSleepWakeNotifier : public QObject, public SleepWakeNotifier {
  Q_OBJECT

 public:
  // `bus`: logind's bus, the system bus; tests hand a private one with a stand-in.
  explicit LogindSleepWakeNotifier(QDBusConnection bus = QDBusConnection::systemBus());
  ~LogindSleepWakeNotifier() override;

  std::unique_ptr<Subscription> observeWillSleep(WillSleepObserver observer) override;
  std::unique_ptr<Subscription> observeDidWake(DidWakeObserver observer) override;

  // Subscribed to logind's announcements.
  bool isListening() const { return listening_; }
  // Holds a delay lock now.
  bool holdsDelayLock() const { return lock_ != nullptr; }

 private Q_SLOTS:
  void prepareForSleep(bool goingToSleep);

 private:
  void takeDelayLock();

  QDBusConnection bus_;
  bool listening_ = false;
  std::shared_ptr<void> lock_;
  ObserverList<SleepDelay> willSleep_;
  ObserverList<> didWake_;
};

}  // namespace platform::desktop
