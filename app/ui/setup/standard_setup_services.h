#pragma once

#include <memory>

#include "app/ui/setup/setup_services.h"

class QObject;

namespace platform::store {
class UserDefaults;
}

namespace sayl {

class HotkeyMonitor;
class ModelManager;
class PermissionsManager;
class SettingsManager;
class TextCleanupManager;

// The onboarding's services in the running application.
class StandardSetupServices final : public SetupServices {
 public:
  struct Services {
    ModelManager& modelManager;
    PermissionsManager& permissions;
    HotkeyMonitor& hotkeyMonitor;
    SettingsManager& settings;
    TextCleanupManager& textCleanupManager;
    platform::store::UserDefaults& defaults;
  };

  explicit StandardSetupServices(Services services);
  ~StandardSetupServices() override;

  SetupServicesState state() const override;
  void observe(std::function<void()> changed) override;
  void refreshPermissions() override;
  QCoro::Task<void> loadCatalogue() override;
  QCoro::Task<void> requestRecordPermission() override;
  void openPrivacySettings(std::string_view anchor) override;
  void promptForAccessibility() override;
  bool requestListenAccess() override;
  QCoro::Task<void> startModelDownload(std::string internalName) override;
  void selectModel(const std::string& internalName) override;
  void clearDownloadError() override;
  void setHotkey(const HotKey& hotkey) override;
  void setSpellingVariant(SpellingVariant variant) override;
  void setOverlayPosition(OverlayPosition position) override;
  void setTypeAsYouSpeakEnabled(bool enabled) override;
  void markSetupCompleted() override;

 private:
  Services services_;
  // Owns the signal connections, which end with it.
  std::unique_ptr<QObject> connections_;
};

}  // namespace sayl
