#include "platform/desktop/freedesktop/file_manager_reveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <utility>

#include "platform/desktop/freedesktop/desktop_opener.h"

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace platform::desktop {
namespace {

const log::Logger& fileRevealLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "Workspace");
  return instance;
}

// The folder opens with nothing selected: the command knows no way to select a file.
void openFolderWith(const std::vector<std::string>& command, const std::string& path,
                    std::function<void()> failed) {
  openWithDesktop(std::filesystem::path(path).parent_path().string(), std::move(failed), command);
}

}  // namespace

FileManagerReveal::FileManagerReveal(const QDBusConnection& bus,
                                     std::vector<std::string> openCommand)
    : bus_(std::make_unique<QDBusConnection>(bus)), openCommand_(std::move(openCommand)) {}

std::unique_ptr<FileManagerReveal> FileManagerReveal::onSessionBus() {
  return std::make_unique<FileManagerReveal>(QDBusConnection::sessionBus());
}

FileManagerReveal::~FileManagerReveal() = default;

void FileManagerReveal::reveal(const std::string& path, std::function<void()> failed) {
  if (!bus_->isConnected()) {
    openFolderWith(openCommand_, path, std::move(failed));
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
                   [path, command = openCommand_,
                    failed = std::move(failed)](QDBusPendingCallWatcher* finished) mutable {
                     finished->deleteLater();
                     const QDBusPendingReply<> reply = *finished;
                     if (!reply.isError()) return;
                     fileRevealLogger().debug(
                         "No file manager on the bus (%{public}s): opening the folder",
                         reply.error().name().toStdString());
                     openFolderWith(command, path, std::move(failed));
                   });
}

}  // namespace platform::desktop
