#include "app/dictation/updater_manager.h"

#include <QPointer>

#include <string_view>

#include "app/version.h"

namespace sayl {

UpdaterManager::UpdaterManager(std::shared_ptr<SoftwareUpdater> updater, bool startUpdater,
                               QObject* parent)
    : QObject(parent), updater_(std::move(updater)) {
  if (startUpdater) updater_->start();
  automaticallyChecksForUpdates_ = updater_->automaticallyChecksForUpdates();
  // The updater may outlive this manager, so its observer holds it weakly.
  updater_->observeCanCheckForUpdates([self = QPointer<UpdaterManager>(this)](bool canCheck) {
    if (!self || self->canCheckForUpdates_ == canCheck) return;
    self->canCheckForUpdates_ = canCheck;
    Q_EMIT self->canCheckForUpdatesChanged();
  });
}

void UpdaterManager::setAutomaticallyChecksForUpdates(bool checks) {
  if (automaticallyChecksForUpdates_ != checks) {
    automaticallyChecksForUpdates_ = checks;
    Q_EMIT automaticallyChecksForUpdatesChanged();
  }
  updater_->setAutomaticallyChecksForUpdates(checks);
}

std::string UpdaterManager::currentVersion() {
  const std::string_view version = kAppVersion;
  return version.empty() ? std::string("?") : std::string(version);
}

}  // namespace sayl
