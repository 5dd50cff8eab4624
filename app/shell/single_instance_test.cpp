#include "app/shell/single_instance.h"

#include <poll.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_descriptor.h"
#include "platform/files/file_lock.h"
#include "platform/log/capture_sink.h"
#include "platform/testing/another_user.h"
#include "platform/testing/event_limit.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::testing::waitForFuture;
using platform::testing::waitUntil;

// Runs `launch` as a second process would, on a thread of its own, while this thread serves the
// running instance's events: the launch waits for the instance's answer.
template <typename Launch>
auto whileServing(Launch launch) {
  auto result = std::async(std::launch::async, std::move(launch));
  EXPECT_TRUE(waitForFuture(result, "the launch to end"));
  return result.get();
}

bool handedOver(const SingleInstance& launch) {
  return whileServing([&launch] { return launch.notifyRunningInstance(); });
}

TEST(SingleInstance, SecondInstanceIsRefusedAndActivatesTheFirst) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/sayl";
  SingleInstance first(folder);
  ASSERT_TRUE(first.acquire());
  EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

  SingleInstance second(folder);
  EXPECT_FALSE(second.acquire());

  QSignalSpy activations(&first, &SingleInstance::activationRequested);
  EXPECT_TRUE(handedOver(second));
  EXPECT_EQ(activations.count(), 1);
}

TEST(SingleInstance, LockIsFreeAgainOnceTheHolderIsGone) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/sayl";
  {
    SingleInstance first(folder);
    ASSERT_TRUE(first.acquire());
  }
  SingleInstance next(folder);
  EXPECT_TRUE(next.acquire());
}

TEST(SingleInstance, NoRunningInstanceToNotify) {
  QTemporaryDir dir;
  SingleInstance lone(dir.path() + "/sayl");
  EXPECT_FALSE(lone.notifyRunningInstance());
}

// A program that reads the request and closes, as a version that never answered did, or one
// squatting the socket, has shown nothing: the bytes written prove nothing.
TEST(SingleInstance, AnInstanceThatClosesWithoutAnsweringWasNotReached) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("sayl"));
  QLocalServer silent;
  ASSERT_TRUE(silent.listen(dir.path() + "/sayl/sayl.socket"));
  int requests = 0;
  QObject::connect(&silent, &QLocalServer::newConnection, [&] {
    QLocalSocket* socket = silent.nextPendingConnection();
    QObject::connect(socket, &QLocalSocket::readyRead, [&requests, socket] {
      requests += socket->readAll().startsWith("activate");
      socket->disconnectFromServer();
    });
  });
  SingleInstance launch(dir.path() + "/sayl");
  EXPECT_FALSE(handedOver(launch));
  EXPECT_EQ(requests, 1);
}

// A program on the socket that answers the whole answer, a byte at a time, each well within the
// limit but all of them past it: the limit is the whole answer's, and the launch gives up at it.
TEST(SingleInstance, AnAnswerThatComesAByteAtATimeIsBoundByTheLimitAsAWhole) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("sayl"));
  QLocalServer slow;
  ASSERT_TRUE(slow.listen(dir.path() + "/sayl/sayl.socket"));
  const QByteArray answer("shown\n");
  QObject::connect(&slow, &QLocalServer::newConnection, [&] {
    QLocalSocket* socket = slow.nextPendingConnection();
    auto* drip = new QTimer(socket);
    QObject::connect(drip, &QTimer::timeout, [socket, drip, &answer, sent = 0]() mutable {
      socket->write(answer.mid(sent++, 1));
      if (sent == answer.size()) drip->stop();
    });
    drip->start(200);
  });
  SingleInstance launch(dir.path() + "/sayl", {.answerTimeout = 300ms});
  EXPECT_FALSE(handedOver(launch));

  // Within the limit, the same answer is heard.
  SingleInstance patient(dir.path() + "/sayl", {.answerTimeout = 1min});
  EXPECT_TRUE(handedOver(patient));
}

// The launch that took the lock ended before it listened (it crashed, or found another instance
// elsewhere): a launch that found the lock held and waited takes it itself, instead of saying
// that the instance did not answer.
TEST(SingleInstance, ALaunchWhoseHolderEndsBeforeItListensTakesTheLock) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/sayl";
  fs::create_directory(folder.toStdString());
  fs::permissions(folder.toStdString(), fs::perms::owner_all);
  const std::string lock = folder.toStdString() + "/sayl.lock";
  std::optional<platform::files::FileLock> holder = platform::files::FileLock::take(lock);
  ASSERT_TRUE(holder.has_value());
  // The holder lets go once the launch has tried the lock: the launch's open of it, ended.
  const platform::files::FileDescriptor watch(::inotify_init1(IN_CLOEXEC));
  ASSERT_GE(::inotify_add_watch(watch.get(), lock.c_str(), IN_CLOSE_WRITE), 0);
  auto endsBeforeListening = std::async(std::launch::async, [&] {
    pollfd tried{watch.get(), POLLIN, 0};
    const int limit = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(platform::testing::eventLimit())
            .count());
    const bool seen = ::poll(&tried, 1, limit) == 1;
    holder.reset();
    return seen;
  });

  SingleInstance launch(folder);
  EXPECT_EQ(launch.claimLaunch(), std::nullopt);
  EXPECT_TRUE(endsBeforeListening.get());
  EXPECT_TRUE(platform::files::FileLock::isHeld(lock));
}

std::vector<std::string> appLines(const platform::log::ScopedCaptureSink& sink) {
  std::vector<std::string> lines;
  for (const auto& record : sink.records()) {
    if (record.category == "App") lines.push_back(record.message);
  }
  return lines;
}

// The folder depends on the session (its runtime folder, else the temporary folder), so the
// launch that takes the lock says which one it took: that is where the next launch looks.
TEST(SingleInstance, ALaunchThatTakesTheLockSaysWhere) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/sayl";
  platform::log::ScopedCaptureSink sink;
  SingleInstance first(folder);
  EXPECT_EQ(first.claimLaunch(), std::nullopt);
  EXPECT_EQ(appLines(sink),
            std::vector<std::string>{"The instance lock is in " + folder.toStdString() +
                                     "; another launch hands over to this one"});
}

// A second launch never ends in silence: the log says which instance it handed over to.
TEST(SingleInstance, ALaunchThatHandsOverSaysSo) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/sayl";
  SingleInstance first(folder);
  ASSERT_EQ(first.claimLaunch(), std::nullopt);
  QSignalSpy activations(&first, &SingleInstance::activationRequested);

  platform::log::ScopedCaptureSink sink;
  SingleInstance second(folder);
  EXPECT_EQ(whileServing([&] { return second.claimLaunch(); }), 0);
  EXPECT_EQ(appLines(sink),
            std::vector<std::string>{"Sayl is already running (its lock is in " +
                                     folder.toStdString() + "); asked it to show its window"});
  EXPECT_EQ(activations.count(), 1);
}

// Where the lock and socket go when the session gives no runtime folder (su, ssh, cron): the
// temporary folder is shared, so a folder there counts only as the user's own.
class DefaultFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment_.set("TMPDIR", temporary_.path().string());
    environment_.set("XDG_RUNTIME_DIR", std::nullopt);
    environment_.set("XDG_CACHE_HOME", cache_.path().string());
  }

  fs::path shared() const { return temporary_ / ("sayl-" + std::to_string(::geteuid())); }
  fs::path cached() const { return cache_ / "sayl" / "tmp"; }
  // The name Qt's own fallback runtime folder takes in the temporary folder.
  fs::path qtRuntime() const {
    const passwd* user = ::getpwuid(::geteuid());
    return temporary_ / ("runtime-" + std::string(user ? user->pw_name : "unknown"));
  }
  static std::optional<std::string> folder() {
    const auto found = SingleInstance::defaultFolders().lock;
    return found ? std::optional<std::string>(found->toStdString()) : std::nullopt;
  }

  platform::testing::TemporaryFolder temporary_;
  platform::testing::TemporaryFolder cache_;
  platform::testing::ScopedEnvironment environment_;
};

TEST_F(DefaultFolderTest, IsTheRuntimeFolderOfTheSession) {
  const platform::testing::TemporaryFolder runtime;
  environment_.set("XDG_RUNTIME_DIR", runtime.path().string());
  EXPECT_EQ(folder(), (runtime / "sayl").string());
  EXPECT_EQ(fs::status(runtime / "sayl").permissions(), fs::perms::owner_all);
}

TEST_F(DefaultFolderTest, WithoutARuntimeFolderIsAPrivateFolderOfTheUsersOwn) {
  EXPECT_EQ(folder(), shared().string());
  EXPECT_EQ(fs::status(shared()).permissions(), fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(qtRuntime())) << "Qt's fallback runtime folder was made";
}

TEST_F(DefaultFolderTest, ALinkPlantedAtItsNameIsRefused) {
  const platform::testing::TemporaryFolder elsewhere;
  fs::create_directory_symlink(elsewhere.path(), shared());
  platform::log::ScopedCaptureSink sink;
  EXPECT_EQ(folder(), cached().string());
  EXPECT_EQ(appLines(sink), std::vector<std::string>{"Cannot use the private folder " +
                                                     shared().string() + ": not a folder"});
}

// The temporary folder's name for ours was taken first, open to all (by another user, or by the
// user's own tool), and the session has no runtime folder to use: the lock goes to the user's
// cache, and a second launch finds it there and hands over instead of running beside the first.
TEST_F(DefaultFolderTest, WhereTheTemporaryFoldersNameIsTakenTheCacheHoldsTheOneInstance) {
  const struct {
    const char* name;
    bool anotherUsers;
    std::string refusal;
  } cases[] = {
      {"another user's", true, "owned by another user"},
      {"the user's own", false, "open to other users (mode 0777)"},
  };
  for (const auto& c : cases) {
    if (c.anotherUsers && !platform::testing::canActAsAnotherUser()) continue;
    const platform::testing::TemporaryFolder runtime;
    if (c.anotherUsers) {
      platform::testing::makeAnotherUsersFolder(runtime.path());
      platform::testing::makeAnotherUsersFolder(shared());
    } else {
      fs::permissions(runtime.path(), fs::perms(0777));
      fs::create_directory(shared());
    }
    fs::permissions(shared(), fs::perms(0777));
    environment_.set("XDG_RUNTIME_DIR", runtime.path().string());

    platform::log::ScopedCaptureSink sink;
    SingleInstance first(SingleInstance::defaultFolders());
    EXPECT_EQ(first.claimLaunch(), std::nullopt) << c.name;
    const std::vector<std::string> lines = appLines(sink);
    ASSERT_EQ(lines.size(), 3u) << c.name;
    EXPECT_EQ(lines[1], "Cannot use the private folder " + shared().string() + ": " + c.refusal);
    EXPECT_EQ(lines[2], "The instance lock is in " + cached().string() +
                            "; another launch hands over to this one");
    EXPECT_EQ(fs::status(shared()).permissions(), fs::perms(0777)) << "a folder was changed";

    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    SingleInstance second(SingleInstance::defaultFolders());
    EXPECT_EQ(whileServing([&] { return second.claimLaunch(); }), 0) << c.name;
    EXPECT_EQ(activations.count(), 1) << c.name;

    // The name is free again: a launch now would take its lock there, and finds the running one
    // in the cache first.
    fs::remove(shared());
    SingleInstance third(SingleInstance::defaultFolders());
    EXPECT_EQ(whileServing([&] { return third.claimLaunch(); }), 0) << c.name;
    EXPECT_EQ(activations.count(), 2) << c.name;
    fs::remove_all(shared());
  }
}

// What the temporary folder or the cache is made in may be another user's, or open to others
// without the sticky bit: that user could rename ours away and put one of theirs in its place,
// with a lock nobody holds. Such a place is passed over, and the log says which folder and why.
TEST_F(DefaultFolderTest, APlaceInAFolderAnotherUserCanChangeIsPassedOver) {
  const struct {
    const char* name;
    bool temporary;
    bool anotherUsers;
    fs::perms mode;
    std::string refusal;
  } cases[] = {
      {"the temporary folder another user's", true, true, fs::perms(0755), "owned by another user"},
      {"the temporary folder open to all", true, false, fs::perms(0777),
       "open to other users (mode 0777)"},
      {"the cache another user's", false, true, fs::perms(0755), "owned by another user"},
      {"the cache open to its group", false, false, fs::perms(0775),
       "open to other users (mode 0775)"},
  };
  for (const auto& c : cases) {
    if (c.anotherUsers && !platform::testing::canActAsAnotherUser()) continue;
    const platform::testing::TemporaryFolder root;
    const fs::path given = root / "given";
    fs::create_directory(given);
    fs::permissions(given, c.mode);
    if (c.anotherUsers) {
      ASSERT_EQ(::chown(given.c_str(), platform::testing::kAnotherUser, 0), 0);
    }
    environment_.set(c.temporary ? "TMPDIR" : "XDG_CACHE_HOME", given.string());
    // The cache is tried where the temporary folder's place will not do.
    if (!c.temporary) std::ofstream(shared()) << "x";

    platform::log::ScopedCaptureSink sink;
    const std::optional<std::string> found = folder();
    const std::string refusal = "Cannot use the folder " + given.string() + ": " + c.refusal;
    const std::vector<std::string> lines = appLines(sink);
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), refusal) != lines.end())
        << c.name << ": " << ::testing::PrintToString(lines);
    EXPECT_EQ(found, c.temporary ? std::optional(cached().string()) : std::nullopt) << c.name;
    EXPECT_TRUE(fs::is_empty(given)) << c.name << ": a folder was made in it";
    fs::remove_all(shared());
    environment_.set("TMPDIR", temporary_.path().string());
    environment_.set("XDG_CACHE_HOME", cache_.path().string());
  }
}

// A link on the way leads on to folders of its own: those are checked as well, and one of
// another user's there is passed over as if it were named.
TEST_F(DefaultFolderTest, AFolderAnotherUserCanChangeBeyondALinkIsPassedOver) {
  if (!platform::testing::canActAsAnotherUser()) GTEST_SKIP() << "only root can give folders away";
  const platform::testing::TemporaryFolder root;
  const fs::path theirs = root / "theirs";
  fs::create_directories(theirs / "tmp");
  fs::permissions(theirs, fs::perms(0755));
  ASSERT_EQ(::chown(theirs.c_str(), platform::testing::kAnotherUser, 0), 0);
  fs::create_directory_symlink(theirs / "tmp", root / "link");
  environment_.set("TMPDIR", (root / "link").string());

  platform::log::ScopedCaptureSink sink;
  EXPECT_EQ(folder(), cached().string());
  EXPECT_EQ(appLines(sink), std::vector<std::string>{"Cannot use the folder " + theirs.string() +
                                                     ": owned by another user"});
  EXPECT_TRUE(fs::is_empty(theirs / "tmp")) << "a folder was made beyond the link";
}

// A sticky folder of root's that all may write in, as /tmp is, lets nobody else rename ours.
TEST_F(DefaultFolderTest, AStickyFolderOfRootsOrTheUsersHoldsThePlace) {
  const platform::testing::TemporaryFolder root;
  const fs::path given = root / "given";
  fs::create_directory(given);
  fs::permissions(given, fs::perms(01777));
  environment_.set("TMPDIR", given.string());
  EXPECT_EQ(folder(), (given / ("sayl-" + std::to_string(::geteuid()))).string());
}

// Another local user made every folder first, Qt's fallback among them, with a lock inside: none
// of them is used, the log says why, and the launch is refused rather than run unguarded, where
// every later launch would run beside it.
TEST_F(DefaultFolderTest, WithoutAnyPrivateFolderTheLaunchIsRefused) {
  if (!platform::testing::canActAsAnotherUser()) GTEST_SKIP() << "only root can give folders away";
  platform::testing::makeAnotherUsersFolder(shared());
  platform::testing::makeAnotherUsersFolder(qtRuntime() / "sayl");
  platform::testing::makeAnotherUsersFolder(qtRuntime());
  platform::testing::makeAnotherUsersFolder(cache_ / "sayl");

  platform::log::ScopedCaptureSink sink;
  SingleInstance instance(SingleInstance::defaultFolders());
  EXPECT_EQ(instance.claimLaunch(), 1);
  EXPECT_EQ(appLines(sink),
            (std::vector<std::string>{
                "Cannot use the private folder " + shared().string() + ": owned by another user",
                "Cannot use the folder " + (cache_ / "sayl").string() + ": owned by another user",
                "Sayl cannot start: no private folder can hold the instance lock, and without it "
                "another launch would run beside this one"}));
  EXPECT_FALSE(instance.notifyRunningInstance());
}

// su keeps the runtime folder of the user it came from: ours goes to the temporary folder.
TEST_F(DefaultFolderTest, ARuntimeFolderOfAnotherUserIsPassedOver) {
  if (!platform::testing::canActAsAnotherUser()) GTEST_SKIP() << "only root can give folders away";
  const platform::testing::TemporaryFolder runtime;
  platform::testing::makeAnotherUsersFolder(runtime.path());
  environment_.set("XDG_RUNTIME_DIR", runtime.path().string());
  platform::log::ScopedCaptureSink sink;
  EXPECT_EQ(folder(), shared().string());
  EXPECT_FALSE(fs::exists(runtime / "sayl"));
  EXPECT_EQ(appLines(sink),
            std::vector<std::string>{"Cannot use the folder " + runtime.path().string() +
                                     ": owned by another user"});
}

// The runtime folder is the session's, shared on purpose when others may write in it
// (XDG_RUNTIME_DIR=/tmp in some containers), and a name ending in "/." reaches through a link:
// either is passed over as it stands, and ours goes to the temporary folder.
TEST_F(DefaultFolderTest, ARuntimeFolderOthersMayWriteInOrALinkIsPassedOverUnchanged) {
  const platform::testing::TemporaryFolder root;
  const fs::path shared = root / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms(01777));
  const fs::path elsewhere = root / "elsewhere";
  fs::create_directory(elsewhere);
  fs::permissions(elsewhere, fs::perms(0755));
  fs::create_directory_symlink(elsewhere, root / "link");
  const struct {
    std::string runtime;
    fs::path checked;
    std::string refusal;
  } cases[] = {
      {shared.string(), shared, "open to other users (mode 1777)"},
      {(root / "link").string() + "/.", root / "link", "not a folder"},
      {(root / "link").string() + "/", root / "link", "not a folder"},
  };
  for (const auto& c : cases) {
    environment_.set("XDG_RUNTIME_DIR", c.runtime);
    platform::log::ScopedCaptureSink sink;
    EXPECT_EQ(folder(), this->shared().string()) << c.runtime;
    EXPECT_EQ(appLines(sink), std::vector<std::string>{"Cannot use the folder " +
                                                       c.checked.string() + ": " + c.refusal})
        << c.runtime;
  }
  EXPECT_EQ(fs::status(shared).permissions(), fs::perms(01777)) << "the shared folder was changed";
  EXPECT_EQ(fs::status(elsewhere).permissions(), fs::perms(0755)) << "the link was followed";
  EXPECT_FALSE(fs::exists(shared / "sayl"));
  EXPECT_FALSE(fs::exists(elsewhere / "sayl"));
}

// A program of the same user that connects and waits holds no descriptor of Sayl's for long,
// and never more than a few at once, while a real launch still gets through.
class ConnectionLimitTest : public ::testing::Test {
 protected:
  std::unique_ptr<QLocalSocket> connectClient() {
    auto client = std::make_unique<QLocalSocket>();
    client->connectToServer(dir_.path() + "/sayl/sayl.socket");
    EXPECT_TRUE(client->waitForConnected(1000));
    return client;
  }

  QTemporaryDir dir_;
};

TEST_F(ConnectionLimitTest, AConnectionThatSaysNothingIsClosed) {
  SingleInstance instance(dir_.path() + "/sayl", {.idleTimeout = 50ms, .maxConnections = 8});
  ASSERT_TRUE(instance.acquire());
  std::vector<std::unique_ptr<QLocalSocket>> idle;
  for (int i = 0; i < 3; ++i) idle.push_back(connectClient());
  EXPECT_TRUE(waitUntil(
      [&] {
        return std::all_of(idle.begin(), idle.end(), [](const auto& client) {
          return client->state() == QLocalSocket::UnconnectedState;
        });
      },
      "the idle connections to close"));

  QSignalSpy activations(&instance, &SingleInstance::activationRequested);
  SingleInstance launch(dir_.path() + "/sayl");
  EXPECT_TRUE(handedOver(launch));
  EXPECT_EQ(activations.count(), 1);
}

TEST_F(ConnectionLimitTest, ConnectionsPastTheBoundAreClosedAsTheyCome) {
  SingleInstance instance(dir_.path() + "/sayl", {.idleTimeout = 10min, .maxConnections = 3});
  ASSERT_TRUE(instance.acquire());
  std::vector<std::unique_ptr<QLocalSocket>> clients;
  for (int i = 0; i < 20; ++i) clients.push_back(connectClient());
  const auto closed = [&] {
    return std::count_if(clients.begin(), clients.end(), [](const auto& client) {
      return client->state() == QLocalSocket::UnconnectedState;
    });
  };
  ASSERT_TRUE(waitUntil([&] { return closed() == 17; }, "the connections past the bound to close"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(clients[static_cast<std::size_t>(i)]->state(), QLocalSocket::ConnectedState) << i;
  }

  // One that leaves makes room for the next.
  clients[0]->disconnectFromServer();
  QSignalSpy activations(&instance, &SingleInstance::activationRequested);
  SingleInstance launch(dir_.path() + "/sayl");
  EXPECT_TRUE(waitUntil([&] { return handedOver(launch) && activations.count() > 0; },
                        "room for a launch"));
}

// Connections that someone holds open take every place: the next launch is turned away, and says
// it could not reach the running instance instead of that it was shown.
TEST_F(ConnectionLimitTest, ALaunchTurnedAwaySaysItDidNotGetThrough) {
  const SingleInstance::Limits limits;
  SingleInstance instance(dir_.path() + "/sayl",
                          {.idleTimeout = 10min, .maxConnections = limits.maxConnections});
  ASSERT_TRUE(instance.acquire());
  std::vector<std::unique_ptr<QLocalSocket>> held;
  for (int i = 0; i < limits.maxConnections; ++i) held.push_back(connectClient());
  QSignalSpy activations(&instance, &SingleInstance::activationRequested);

  platform::log::ScopedCaptureSink sink;
  SingleInstance launch(dir_.path() + "/sayl");
  EXPECT_EQ(whileServing([&] { return launch.claimLaunch(); }), 1);
  EXPECT_EQ(appLines(sink),
            std::vector<std::string>{"Sayl is already running (its lock is in " +
                                     dir_.path().toStdString() + "/sayl) but did not answer"});
  EXPECT_EQ(activations.count(), 0);
}

}  // namespace
}  // namespace sayl
