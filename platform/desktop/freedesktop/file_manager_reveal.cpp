#include "platform/desktop/freedesktop/file_manager_reveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <filesystem>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace platform::desktop {
namespace {

const log::Logger& fileRevealLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "Workspace");
  return instance;
}

// The folder opens with nothing selected: the command knows no way to select a file.
void openFolderWith(const std::vector<std::string>& command, const std::string& path) {
  if (command.empty()) return;
  const std::string folder = std::filesystem::path(path).parent_path().string();
  QStringList arguments;
  for (std::size_t i = 1; i < command.size(); ++i) arguments << QString::fromStdString(command[i]);
  arguments << QString::fromStdString(folder);
  if (!QProcess::startDetached(QString::fromStdString(command.front()), arguments)) {
    fileRevealLogger().error("Could not start %{public}s to show a folder", command.front());
  }
}

}  // namespace

FileManagerReveal::FileManagerReveal(const QDBusConnection& bus,
                                     std::vector<std::string> openCommand)
    : bus_(std::make_unique<QDBusConnection>(bus)), openCommand_(std::move(openCommand)) {}

std::unique_ptr<FileManagerReveal> FileManagerReveal::onSessionBus() {
  return std::make_unique<FileManagerReveal>(QDBusConnection::sessionBus());
}

FileManagerReveal::~FileManagerReveal() = default;

void FileManagerReveal::reveal(const std::string& path) {
  if (!bus_->isConnected()) {
    openFolderWith(openCommand_, path);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call
      << QStringList{QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded)}
      << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call));
  // The watcher outlives this object when the reply comes late, so it keeps its own copy of
  // what the fallback needs.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                   [path, command = openCommand_](QDBusPendingCallWatcher* finished) {
                     finished->deleteLater();
                     const QDBusPendingReply<> reply = *finished;
                     if (!reply.isError()) return;
                     fileRevealLogger().debug(
                         "No file manager on the bus (%{public}s): opening the folder",
                         reply.error().name().toStdString());
                     openFolderWith(command, path);
                   });
}

}  // namespace platform::desktop
