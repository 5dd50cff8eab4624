#include "app/shell/single_instance.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/files/atomic_file.h"
#include "platform/files/file_descriptor.h"
#include "platform/files/private_files.h"
#include "platform/files/session_folder.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

constexpr char kActivateMessage[] = "activate\n";
// What the running instance says once it was asked: bytes that were only written may have gone
// to a connection it closed unread.
constexpr char kShownAnswer[] = "shown\n";

const platform::log::Logger& appLog() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem), "App");
  return logger;
}

std::string lockPathIn(const QString& folder) { return folder.toStdString() + "/sayl.lock"; }
QString socketPathIn(const QString& folder) { return folder + "/sayl.socket"; }

int remainingOf(const QDeadlineTimer& deadline) {
  return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0));
}

// Sends the request on `socket`, and whether the answer came whole within `deadline`: it is one
// short line, and a connection closed without it was never heard.
bool exchange(QLocalSocket& socket, const QDeadlineTimer& deadline) {
  socket.write(kActivateMessage);
  if (!socket.waitForBytesWritten(remainingOf(deadline))) return false;
  const QByteArray expected(kShownAnswer);
  QByteArray answer;
  while (answer.size() < expected.size() && !deadline.hasExpired()) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remainingOf(deadline))) break;
    answer += socket.read(expected.size() - answer.size());
  }
  return answer == expected;
}

}  // namespace

SingleInstance::SingleInstance(Folders folders, QObject* parent)
    : SingleInstance(std::move(folders), Limits{}, parent) {}

SingleInstance::SingleInstance(Folders folders, Limits limits, QObject* parent)
    : QObject(parent),
      folder_(std::move(folders.lock)),
      others_(std::move(folders.others)),
      limits_(limits) {}

SingleInstance::~SingleInstance() {
  server_.reset();
  // The socket's name is the lock holder's to clear: nobody else's server can be at it.
  if (lock_) ::unlink(socketPathIn(*folder_).toStdString().c_str());
}

SingleInstance::Folders SingleInstance::defaultFolders() {
  const platform::files::SessionFolderChoice choice = platform::files::chooseSessionFolder();
  for (const std::string& refusal : choice.refusals) appLog().error("%{public}s", refusal);
  Folders folders;
  if (choice.folder) folders.lock = QString::fromStdString(choice.folder->string());
  for (const auto& other : choice.others) {
    folders.others.push_back(QString::fromStdString(other.string()));
  }
  return folders;
}

SingleInstance::Take SingleInstance::take() {
  if (!folder_) return Take::unusable;
  try {
    platform::files::requirePrivateFolder(folder_->toStdString());
    lock_ = platform::files::FileLock::take(lockPathIn(*folder_));
  } catch (const platform::files::FileError& refusal) {
    appLog().error("%{public}s", std::string(refusal.what()));
    folder_.reset();
    return Take::unusable;
  }
  if (!lock_) return Take::held;

  // The server listens under a name of its own first and then takes the one launches connect
  // to, so that a launch that finds the lock held and waits for the name finds it listening.
  const QString listening =
      *folder_ + "/.sayl.socket." + QString::number(static_cast<qint64>(::getpid()));
  QLocalServer::removeServer(listening);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::answer);
  // Without the socket the application still runs; only activation by a second launch is lost.
  if (!server_->listen(listening)) {
    appLog().error("Cannot listen on %{public}s: %{public}s; another launch will not find Sayl",
                   listening.toStdString(), server_->errorString().toStdString());
  } else if (::rename(listening.toStdString().c_str(),
                      socketPathIn(*folder_).toStdString().c_str()) != 0) {
    appLog().error("Cannot listen on %{public}s: %{public}s; another launch will not find Sayl",
                   socketPathIn(*folder_).toStdString(), std::string(std::strerror(errno)));
    server_.reset();
  }
  return Take::taken;
}

bool SingleInstance::acquire() { return take() == Take::taken; }

void SingleInstance::answer() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (openConnections_ >= limits_.maxConnections) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    ++openConnections_;
    connect(socket, &QObject::destroyed, this, [this] { --openConnections_; });
    QTimer::singleShot(limits_.idleTimeout, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (socket->readAll().startsWith("activate")) {
        emit activationRequested();
        socket->write(kShownAnswer);
      }
      // Sends what was written before it closes.
      socket->disconnectFromServer();
    });
  }
}

SingleInstance::Handover SingleInstance::handOver(const QString& folder,
                                                  const QDeadlineTimer& deadline) const {
  // Watched before the first try, so that nothing the holder does after it goes unseen: its
  // socket taking its name, or its lock file closed as it ends.
  const platform::files::FileDescriptor watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (watch.get() >= 0) {
    ::inotify_add_watch(watch.get(), folder.toStdString().c_str(),
                        IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF);
  }
  for (;;) {
    QLocalSocket socket;
    socket.connectToServer(socketPathIn(folder));
    if (socket.waitForConnected(remainingOf(deadline))) {
      return exchange(socket, deadline) ? Handover::shown : Handover::notReached;
    }
    const bool notListening = socket.error() == QLocalSocket::ServerNotFoundError ||
                              socket.error() == QLocalSocket::ConnectionRefusedError;
    if (!notListening) return Handover::notReached;
    if (!platform::files::FileLock::isHeld(lockPathIn(folder))) return Handover::lockFreed;
    if (watch.get() < 0 || deadline.hasExpired()) return Handover::notReached;
    pollfd changed{watch.get(), POLLIN, 0};
    if (::poll(&changed, 1, remainingOf(deadline)) <= 0) return Handover::notReached;
    char events[4096];
    while (::read(watch.get(), events, sizeof events) > 0) {
    }
  }
}

bool SingleInstance::notifyRunningInstance() const {
  if (!folder_) return false;
  // One limit for the whole handover: a program on the socket that answers a byte at a time, or
  // takes the request slowly, keeps the launch no longer than one that says nothing.
  return handOver(*folder_, QDeadlineTimer(limits_.answerTimeout)) == Handover::shown;
}

std::optional<int> SingleInstance::handedOverTo(const QString& folder, Handover handover) const {
  if (handover == Handover::shown) {
    appLog().notice(
        "Sayl is already running (its lock is in %{public}s); asked it to show its "
        "window",
        folder.toStdString());
    return 0;
  }
  appLog().error("Sayl is already running (its lock is in %{public}s) but did not answer",
                 folder.toStdString());
  return 1;
}

std::optional<int> SingleInstance::claimLaunch() {
  const QDeadlineTimer deadline(limits_.answerTimeout);
  // A launch that took the lock where this one would not now (the places before it would not do
  // then) is the running instance all the same.
  for (const QString& other : others_) {
    if (!platform::files::FileLock::isHeld(lockPathIn(other))) continue;
    const Handover handover = handOver(other, deadline);
    if (handover != Handover::lockFreed) return handedOverTo(other, handover);
  }
  for (;;) {
    switch (take()) {
      case Take::taken:
        appLog().info("The instance lock is in %{public}s; another launch hands over to this one",
                      folder_->toStdString());
        return std::nullopt;
      case Take::unusable:
        // Unguarded, a second launch would run beside this one, and both would answer the hot
        // key.
        appLog().error(
            "Sayl cannot start: no private folder can hold the instance lock, and without it "
            "another launch would run beside this one");
        return 1;
      case Take::held:
        break;
    }
    // The holder ended before it listened: the lock is this launch's to take.
    const Handover handover = handOver(*folder_, deadline);
    if (handover != Handover::lockFreed || deadline.hasExpired()) {
      return handedOverTo(*folder_, handover);
    }
  }
}

}  // namespace sayl
