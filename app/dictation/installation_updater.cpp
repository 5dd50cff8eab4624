#include "app/dictation/installation_updater.h"

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

const platform::log::Logger& logger() {
  static const platform::log::Logger instance(std::string(platform::log::kAppSubsystem), "Updater");
  return instance;
}

}  // namespace

InstallationUpdater::InstallationUpdater(platform::store::UserDefaults& defaults,
                                         platform::files::InstallationKind installation)
    : defaults_(defaults), installation_(installation) {}

std::string InstallationUpdater::updatesNoteFor(platform::files::InstallationKind installation) {
  using platform::files::InstallationKind;
  switch (installation) {
    case InstallationKind::package:
      return "Sayl is updated with your other software by the package manager that installed "
             "it; it does not check for updates itself.";
    case InstallationKind::installedCopy:
      return "This copy of Sayl was installed from its source code with \"make install\": "
             "running \"make install\" again from a newer checkout updates it. It does not check "
             "for updates itself.";
    case InstallationKind::buildTree:
      return "This copy of Sayl runs from the build folder of its source code: building a newer "
             "checkout updates it. It does not check for updates itself.";
    case InstallationKind::unplaced:
      break;
  }
  return "This copy of Sayl is not installed, so nothing updates it; it does not check for "
         "updates itself.";
}

void InstallationUpdater::start() { logger().info("Updates: %{public}s", updatesNote()); }

void InstallationUpdater::observeCanCheckForUpdates(CanCheckObserver observer) {
  // The value never changes, so the initial call is the only one.
  observer(false);
}

bool InstallationUpdater::automaticallyChecksForUpdates() const {
  return defaults_.boolForKey(automaticChecksKey);
}

void InstallationUpdater::setAutomaticallyChecksForUpdates(bool checks) {
  defaults_.set(automaticChecksKey, checks);
}

void InstallationUpdater::checkForUpdates() {
  logger().notice("Update check asked for; %{public}s", updatesNote());
}

}  // namespace sayl
