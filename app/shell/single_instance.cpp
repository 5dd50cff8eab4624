#include "app/shell/single_instance.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/files/atomic_file.h"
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

// Whether `folder` is, or now is, a private folder of the user's own; the log says why not.
bool isPrivate(const std::filesystem::path& folder) {
  try {
    platform::files::requirePrivateFolder(folder);
    return true;
  } catch (const platform::files::FileError& refusal) {
    appLog().error("%{public}s", std::string(refusal.what()));
    return false;
  }
}

}  // namespace

SingleInstance::SingleInstance(std::optional<QString> folder, QObject* parent)
    : SingleInstance(std::move(folder), Limits{}, parent) {}

SingleInstance::SingleInstance(std::optional<QString> folder, Limits limits, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), limits_(limits) {}

SingleInstance::~SingleInstance() = default;

std::optional<QString> SingleInstance::defaultFolder() {
  const platform::files::SessionFolderChoice choice = platform::files::chooseSessionFolder();
  for (const std::string& refusal : choice.refusals) appLog().error("%{public}s", refusal);
  if (!choice.folder) return std::nullopt;
  return QString::fromStdString(choice.folder->string());
}

QString SingleInstance::lockPath() const { return *folder_ + "/sayl.lock"; }
QString SingleInstance::socketPath() const { return *folder_ + "/sayl.socket"; }

bool SingleInstance::acquire() {
  if (!folder_) return false;
  if (!isPrivate(folder_->toStdString())) {
    folder_.reset();
    return false;
  }

  lock_ = std::make_unique<QLockFile>(lockPath());
  // A lock left by a crashed process is stale at once: its process is gone.
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(0)) {
    lock_.reset();
    return false;
  }

  // The lock is ours, so a socket file left behind is from a process that died.
  QLocalServer::removeServer(socketPath());
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::answer);
  // Without the socket the application still runs; only activation by a second launch is lost.
  if (!server_->listen(socketPath())) {
    appLog().error("Cannot listen on %{public}s: %{public}s; another launch will not find Sayl",
                   socketPath().toStdString(), server_->errorString().toStdString());
  }
  return true;
}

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

bool SingleInstance::notifyRunningInstance() const {
  if (!folder_) return false;
  // One limit for the whole handover: a program on the socket that answers a byte at a time, or
  // takes the request slowly, keeps the launch no longer than one that says nothing.
  const QDeadlineTimer deadline(limits_.answerTimeout);
  const auto remaining = [&deadline] { return static_cast<int>(deadline.remainingTime()); };
  QLocalSocket socket;
  socket.connectToServer(socketPath());
  if (!socket.waitForConnected(remaining())) return false;
  socket.write(kActivateMessage);
  if (!socket.waitForBytesWritten(remaining())) return false;
  // The answer is one short line; a connection closed without it was never heard.
  const QByteArray expected(kShownAnswer);
  QByteArray answer;
  while (answer.size() < expected.size() && !deadline.hasExpired()) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remaining())) break;
    answer += socket.read(expected.size() - answer.size());
  }
  return answer == expected;
}

std::optional<int> SingleInstance::claimLaunch() {
  if (acquire()) {
    appLog().info("The instance lock is in %{public}s; another launch hands over to this one",
                  folder_->toStdString());
    return std::nullopt;
  }
  if (!folder_) {
    // Unguarded, a second launch would run beside this one, and both would answer the hot key.
    appLog().error(
        "Sayl cannot start: no private folder can hold the instance lock, and without it another "
        "launch would run beside this one");
    return 1;
  }
  if (notifyRunningInstance()) {
    appLog().notice(
        "Sayl is already running (its lock is in %{public}s); asked it to show its "
        "window",
        folder_->toStdString());
    return 0;
  }
  appLog().error("Sayl is already running (its lock is in %{public}s) but did not answer",
                 folder_->toStdString());
  return 1;
}

}  // namespace sayl
