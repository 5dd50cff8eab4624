#pragma once

#include "app/dictation/software_updater.h"
#include "platform/store/user_defaults.h"

namespace sayl {

// On Linux the application is updated by the package manager that installed it, so it never
// checks by itself: a check can never be started, and the automatic-check switch is only
// remembered (under "automaticallyChecksForUpdates") for the settings page.
class PackageManagedUpdater final : public SoftwareUpdater {
 public:
  static constexpr const char* automaticChecksKey = "automaticallyChecksForUpdates";

  explicit PackageManagedUpdater(platform::store::UserDefaults& defaults);

  void start() override;
  bool checksByItself() const override { return false; }
  bool canCheckForUpdates() const override { return false; }
  void observeCanCheckForUpdates(CanCheckObserver observer) override;
  bool automaticallyChecksForUpdates() const override;
  void setAutomaticallyChecksForUpdates(bool checks) override;
  void checkForUpdates() override;

 private:
  platform::store::UserDefaults& defaults_;
};

}  // namespace sayl
