#include "app/shell/single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/files/atomic_file.h"
#include "platform/files/private_files.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr char kActivateMessage[] = "activate\n";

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
  // A runtime folder that is not the user's own (another user's, kept by su) could have ours
  // replaced under it; the temporary folder is shared, so only a folder we can vouch for counts.
  const std::filesystem::path runtime = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString();
  if (runtime.is_absolute() && isPrivate(runtime) && isPrivate(runtime / "sayl")) {
    return QString::fromStdString((runtime / "sayl").string());
  }
  const std::filesystem::path shared = std::filesystem::path(QDir::tempPath().toStdString()) /
                                       ("sayl-" + std::to_string(::geteuid()));
  if (isPrivate(shared)) return QString::fromStdString(shared.string());
  return std::nullopt;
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
      if (socket->readAll().startsWith("activate")) emit activationRequested();
      socket->disconnectFromServer();
    });
  }
}

bool SingleInstance::notifyRunningInstance() const {
  if (!folder_) return false;
  QLocalSocket socket;
  socket.connectToServer(socketPath());
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  socket.write(kActivateMessage);
  return socket.waitForBytesWritten(kConnectTimeoutMs);
}

std::optional<int> SingleInstance::claimLaunch() {
  if (acquire()) {
    appLog().info("The instance lock is in %{public}s; another launch hands over to this one",
                  folder_->toStdString());
    return std::nullopt;
  }
  if (!folder_) {
    appLog().error(
        "No private folder for the instance lock: Sayl runs without activation, and another "
        "launch will not find this one");
    return std::nullopt;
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
