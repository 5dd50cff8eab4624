#include "app/shell/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace sayl {
namespace {
constexpr int kConnectTimeoutMs = 1000;
constexpr char kActivateMessage[] = "activate\n";
}  // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultFolder() {
  QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) runtime = QDir::tempPath() + "/sayl-" + qEnvironmentVariable("USER");
  return runtime + "/sayl";
}

QString SingleInstance::lockPath() const { return folder_ + "/sayl.lock"; }
QString SingleInstance::socketPath() const { return folder_ + "/sayl.socket"; }

bool SingleInstance::acquire() {
  if (!QDir().mkpath(folder_)) return false;
  // The socket and lock say which process runs; nobody else should read them.
  QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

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
  connect(server_.get(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (socket->readAll().startsWith("activate")) emit activationRequested();
        socket->disconnectFromServer();
      });
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
  // Without the socket the application still runs; only activation by a second launch is lost.
  server_->listen(socketPath());
  return true;
}

bool SingleInstance::notifyRunningInstance() const {
  QLocalSocket socket;
  socket.connectToServer(socketPath());
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  socket.write(kActivateMessage);
  return socket.waitForBytesWritten(kConnectTimeoutMs);
}

}  // namespace sayl
