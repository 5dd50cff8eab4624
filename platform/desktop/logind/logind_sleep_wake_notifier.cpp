#include "platform/desktop/logind/logind_sleep_wake_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace platform::desktop {
namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

const log::Logger& sleepWakeLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "SleepWake");
  return instance;
}

// The inhibitor lock is the descriptor logind handed out: closing it releases the lock.
struct InhibitorLock {
  explicit InhibitorLock(int fd) : fd(fd) {}
  ~InhibitorLock() { close(fd); }
  InhibitorLock(const InhibitorLock&) = delete;
  InhibitorLock& operator=(const InhibitorLock&) = delete;
  int fd;
};

}  // namespace

LogindSleepWakeNotifier::LogindSleepWakeNotifier(QDBusConnection bus) : bus_(std::move(bus)) {
  if (!bus_.isConnected() ||
      !bus_.connect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this,
                    SLOT(prepareForSleep(bool)))) {
    const std::string reason = bus_.lastError().message().toStdString();
    sleepWakeLogger().notice("Sleep and wake announcements are unavailable: %{public}s", reason);
    return;
  }
  listening_ = true;
  takeDelayLock();
}

LogindSleepWakeNotifier::~LogindSleepWakeNotifier() = default;

std::unique_ptr<Subscription> LogindSleepWakeNotifier::observeWillSleep(
    WillSleepObserver observer) {
  return willSleep_.add(std::move(observer));
}

std::unique_ptr<Subscription> LogindSleepWakeNotifier::observeDidWake(DidWakeObserver observer) {
  return didWake_.add(std::move(observer));
}

void LogindSleepWakeNotifier::prepareForSleep(bool goingToSleep) {
  if (goingToSleep) {
    sleepWakeLogger().info("The system is about to sleep");
    // The observers' copies are now all that hold the lock: when the last one goes, logind
    // goes on with the sleep.
    std::shared_ptr<void> lock = std::move(lock_);
    willSleep_.notify(SleepDelay(std::move(lock)));
  } else {
    sleepWakeLogger().info("The system woke up");
    takeDelayLock();
    didWake_.notify();
  }
}

void LogindSleepWakeNotifier::takeDelayLock() {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
  call << QStringLiteral("sleep") << QStringLiteral("Sayl")
       << QStringLiteral("Ends a recording before the computer sleeps") << QStringLiteral("delay");
  // Asked without blocking: the main thread must not wait on logind.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                   [this](QDBusPendingCallWatcher* finished) {
                     finished->deleteLater();
                     const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                     if (reply.isError() || !reply.value().isValid()) {
                       const std::string reason = reply.error().message().toStdString();
                       sleepWakeLogger().notice("Could not delay sleep: %{public}s", reason);
                       return;
                     }
                     const int fd = fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
                     if (fd >= 0) lock_ = std::make_shared<InhibitorLock>(fd);
                   });
}

}  // namespace platform::desktop
