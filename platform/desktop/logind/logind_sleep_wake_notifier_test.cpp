#include "platform/desktop/logind/logind_sleep_wake_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

#include "platform/desktop/testing/private_session_bus.h"
#include "platform/testing/wait_until.h"

namespace platform::desktop {
namespace {

using platform::testing::waitUntil;

const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

// Stands in for logind on a private bus: hands out delay locks (one end of a pipe each, so the
// test sees when every copy of a lock is closed) and announces sleep and wake.
class FakeLogind : public QDBusVirtualObject {
 public:
  explicit FakeLogind(QDBusConnection connection) : connection_(std::move(connection)) {
    connection_.registerService(QStringLiteral("org.freedesktop.login1"));
    connection_.registerVirtualObject(kPath, this, QDBusConnection::SingleNode);
  }
  ~FakeLogind() override {
    connection_.unregisterObject(kPath);
    for (int fd : readEnds_) close(fd);
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QStringLiteral("Inhibit")) return false;
    inhibitArguments.push_back(message.arguments());
    if (refuse) {
      connection.send(
          message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                   QStringLiteral("not allowed")));
      return true;
    }
    int fds[2];
    pipe2(fds, O_CLOEXEC);
    readEnds_.push_back(fds[0]);
    connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]))));
    close(fds[1]);
    return true;
  }
  QString introspect(const QString&) const override { return {}; }

  void announce(bool goingToSleep) {
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("PrepareForSleep"));
    signal << goingToSleep;
    connection_.send(signal);
  }

  // Whether some copy of the `index`-th lock handed out is still open.
  bool isHeld(std::size_t index) const {
    pollfd fd{readEnds_.at(index), POLLIN, 0};
    return poll(&fd, 1, 0) == 0;
  }
  std::size_t locksHandedOut() const { return readEnds_.size(); }

  bool refuse = false;
  std::vector<QList<QVariant>> inhibitArguments;

 private:
  QDBusConnection connection_;
  std::vector<int> readEnds_;
};

class LogindSleepWakeNotifierTest : public ::testing::Test {
 protected:
  LogindSleepWakeNotifierTest()
      : logindBus_(QDBusConnection::connectToBus(QString::fromStdString(bus_.address()),
                                                 QStringLiteral("logind"))),
        clientBus_(QDBusConnection::connectToBus(QString::fromStdString(bus_.address()),
                                                 QStringLiteral("client"))),
        logind_(logindBus_) {}
  ~LogindSleepWakeNotifierTest() override {
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
  }

  testing::PrivateSessionBus bus_;
  QDBusConnection logindBus_;
  QDBusConnection clientBus_;
  FakeLogind logind_;
};

TEST_F(LogindSleepWakeNotifierTest, HoldsADelayLockWhileAwake) {
  LogindSleepWakeNotifier notifier(clientBus_);
  EXPECT_TRUE(notifier.isListening());
  ASSERT_TRUE(waitUntil([&] { return notifier.holdsDelayLock(); }));
  ASSERT_EQ(logind_.inhibitArguments.size(), 1u);
  const QList<QVariant>& arguments = logind_.inhibitArguments.front();
  ASSERT_EQ(arguments.size(), 4);
  EXPECT_EQ(arguments[0].toString(), QStringLiteral("sleep"));
  EXPECT_EQ(arguments[3].toString(), QStringLiteral("delay"));
  EXPECT_TRUE(logind_.isHeld(0));
}

TEST_F(LogindSleepWakeNotifierTest, SleepWaitsUntilEveryObserverDroppedItsDelay) {
  LogindSleepWakeNotifier notifier(clientBus_);
  ASSERT_TRUE(waitUntil([&] { return notifier.holdsDelayLock(); }));
  SleepDelay kept;
  int calls = 0;
  const auto keeping = notifier.observeWillSleep([&](SleepDelay delay) {
    ++calls;
    kept = std::move(delay);
  });
  const auto dropping = notifier.observeWillSleep([&](SleepDelay delay) {
    ++calls;
    EXPECT_TRUE(delay.isHolding());
  });

  logind_.announce(true);
  ASSERT_TRUE(waitUntil([&] { return calls == 2; }));
  EXPECT_FALSE(notifier.holdsDelayLock());
  EXPECT_TRUE(kept.isHolding());
  EXPECT_TRUE(logind_.isHeld(0)) << "one observer still puts its work to rest";

  kept.release();
  EXPECT_TRUE(waitUntil([&] { return !logind_.isHeld(0); }));
}

TEST_F(LogindSleepWakeNotifierTest, WakeTakesANewLockAndTellsTheObservers) {
  LogindSleepWakeNotifier notifier(clientBus_);
  ASSERT_TRUE(waitUntil([&] { return notifier.holdsDelayLock(); }));
  int wakes = 0;
  const auto subscription = notifier.observeDidWake([&] { ++wakes; });
  logind_.announce(true);
  logind_.announce(false);
  ASSERT_TRUE(waitUntil([&] { return wakes == 1; }));
  EXPECT_TRUE(
      waitUntil([&] { return notifier.holdsDelayLock() && logind_.locksHandedOut() == 2; }));
  EXPECT_FALSE(logind_.isHeld(0));
  EXPECT_TRUE(logind_.isHeld(1));
}

TEST_F(LogindSleepWakeNotifierTest, AnEndedSubscriptionHearsNothing) {
  LogindSleepWakeNotifier notifier(clientBus_);
  int calls = 0;
  auto subscription = notifier.observeWillSleep([&](SleepDelay) { ++calls; });
  int wakes = 0;
  const auto waking = notifier.observeDidWake([&] { ++wakes; });
  subscription.reset();
  logind_.announce(true);
  logind_.announce(false);
  ASSERT_TRUE(waitUntil([&] { return wakes == 1; }));
  EXPECT_EQ(calls, 0);
}

TEST_F(LogindSleepWakeNotifierTest, WithoutALockObserversStillHearOfSleep) {
  logind_.refuse = true;
  LogindSleepWakeNotifier notifier(clientBus_);
  ASSERT_TRUE(waitUntil([&] { return !logind_.inhibitArguments.empty(); }));
  std::optional<bool> holding;
  const auto subscription =
      notifier.observeWillSleep([&](SleepDelay delay) { holding = delay.isHolding(); });
  logind_.announce(true);
  ASSERT_TRUE(waitUntil([&] { return holding.has_value(); }));
  EXPECT_FALSE(*holding);
  EXPECT_FALSE(notifier.holdsDelayLock());
}

TEST(LogindSleepWakeNotifierWithoutBusTest, ListensToNothingAndSaysSo) {
  LogindSleepWakeNotifier notifier(QDBusConnection::connectToBus(
      QStringLiteral("unix:path=/nonexistent/sayl-bus"), QStringLiteral("nowhere")));
  EXPECT_FALSE(notifier.isListening());
  EXPECT_FALSE(notifier.holdsDelayLock());
  const auto subscription = notifier.observeDidWake([] {});
  EXPECT_NE(subscription, nullptr);
}

}  // namespace
}  // namespace platform::desktop
