#pragma once

#include <string>

#include "app/dictation/software_updater.h"
#include "platform/files/installation.h"
#include "platform/store/user_defaults.h"

namespace sayl {

// On Linux the application never checks for updates: the way this copy was installed brings them
// (the package manager, `make install` from a newer checkout, a new build), so a check can never
// be started, and the automatic-check switch is only remembered (under
// "automaticallyChecksForUpdates") for the settings page.
class InstallationUpdater final : public SoftwareUpdater {
 public:
  static constexpr const char* automaticChecksKey = "automaticallyChecksForUpdates";

  InstallationUpdater(platform::store::UserDefaults& defaults,
                      platform::files::InstallationKind installation);

  // What brings the updates of a copy installed as `installation`, in the user's words.
  static std::string updatesNoteFor(platform::files::InstallationKind installation);

  void start() override;
  bool checksByItself() const override { return false; }
  std::string updatesNote() const override { return updatesNoteFor(installation_); }
  bool canCheckForUpdates() const override { return false; }
  void observeCanCheckForUpdates(CanCheckObserver observer) override;
  bool automaticallyChecksForUpdates() const override;
  void setAutomaticallyChecksForUpdates(bool checks) override;
  void checkForUpdates() override;

 private:
  platform::store::UserDefaults& defaults_;
  platform::files::InstallationKind installation_;
};

}  // namespace sayl
