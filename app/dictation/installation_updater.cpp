#include "app/dictation/package_managed_updater.h"

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

const platform::log::Logger& logger() {
  static const platform::log::Logger instance(std::string(platform::log::kAppSubsystem), "Updater");
  return instance;
}

}  // namespace

PackageManagedUpdater::PackageManagedUpdater(platform::store::UserDefaults& defaults)
    : defaults_(defaults) {}

void PackageManagedUpdater::start() {
  logger().debug("Updates come from the package manager; the application does not check");
}

void PackageManagedUpdater::observeCanCheckForUpdates(CanCheckObserver observer) {
  // The value never changes, so the initial call is the only one.
  observer(false);
}

bool PackageManagedUpdater::automaticallyChecksForUpdates() const {
  return defaults_.boolForKey(automaticChecksKey);
}

void PackageManagedUpdater::setAutomaticallyChecksForUpdates(bool checks) {
  defaults_.set(automaticChecksKey, checks);
}

void PackageManagedUpdater::checkForUpdates() {
  logger().notice("Update check asked for; updates come from the package manager");
}

}  // namespace sayl
