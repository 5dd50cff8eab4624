#include "app/ui/setup/standard_setup_services.h"

#include <QObject>

#include "app/dictation/permissions_manager.h"
#include "app/settings/settings_manager.h"
#include "app/text/hotkey_monitor.h"
#include "app/text/text_cleanup_manager.h"
#include "app/transcription/model_manager.h"
#include "platform/store/user_defaults.h"

namespace sayl {
namespace {

SetupMicrophoneStatus setupStatusOf(PermissionsManager::Status status) {
  switch (status) {
    case PermissionsManager::Status::granted:
      return SetupMicrophoneStatus::granted;
    case PermissionsManager::Status::denied:
      return SetupMicrophoneStatus::denied;
    case PermissionsManager::Status::undetermined:
      break;
  }
  return SetupMicrophoneStatus::undetermined;
}

}  // namespace

StandardSetupServices::StandardSetupServices(Services services)
    : services_(services), connections_(std::make_unique<QObject>()) {}

StandardSetupServices::~StandardSetupServices() = default;

SetupServicesState StandardSetupServices::state() const {
  const ModelManager& models = services_.modelManager;
  SetupServicesState state;
  state.models = models.models();
  state.selectedModelName = models.selectedModelName();
  state.showFriendlyNames = models.showFriendlyNames();
  state.isDownloading = models.isDownloading();
  state.downloadProgress = models.downloadProgress();
  state.downloadRetryAttempt = models.downloadRetryAttempt();
  state.downloadError = models.downloadError();
  state.microphone = setupStatusOf(services_.permissions.microphone());
  state.accessibilityGranted = services_.hotkeyMonitor.accessibilityGranted();
  state.inputMonitoringGranted = services_.hotkeyMonitor.inputMonitoringGranted();
  state.hotkeyInX11WindowsOnly = services_.hotkeyMonitor.listenProblem() ==
                                 platform::input::InputAccessProblem::x11WindowsOnly;
  state.hotkey = services_.settings.hotkey();
  state.spellingVariant = services_.textCleanupManager.spellingVariant();
  state.overlayPosition = services_.settings.overlayPosition();
  state.typeAsYouSpeakEnabled = services_.settings.typeAsYouSpeakEnabled();
  state.privacyGuidance = services_.permissions.privacyGuidance();
  return state;
}

void StandardSetupServices::observe(std::function<void()> changed) {
  QObject* context = connections_.get();
  auto notify = [changed = std::move(changed)] { changed(); };
  ModelManager* models = &services_.modelManager;
  for (auto signal :
       {&ModelManager::modelsChanged, &ModelManager::selectedModelNameChanged,
        &ModelManager::showFriendlyNamesChanged, &ModelManager::downloadProgressChanged,
        &ModelManager::isDownloadingChanged, &ModelManager::downloadErrorChanged,
        &ModelManager::downloadRetryAttemptChanged}) {
    QObject::connect(models, signal, context, notify);
  }
  PermissionsManager* permissions = &services_.permissions;
  QObject::connect(permissions, &PermissionsManager::microphoneChanged, context, notify);
  QObject::connect(permissions, &PermissionsManager::privacyGuidanceChanged, context, notify);
  HotkeyMonitor* monitor = &services_.hotkeyMonitor;
  QObject::connect(monitor, &HotkeyMonitor::accessibilityGrantedChanged, context, notify);
  QObject::connect(monitor, &HotkeyMonitor::inputMonitoringGrantedChanged, context, notify);
  SettingsManager* settings = &services_.settings;
  QObject::connect(settings, &SettingsManager::hotkeyChanged, context, notify);
  QObject::connect(settings, &SettingsManager::overlayPositionChanged, context, notify);
  QObject::connect(settings, &SettingsManager::typeAsYouSpeakEnabledChanged, context, notify);
  QObject::connect(&services_.textCleanupManager, &TextCleanupManager::spellingVariantChanged,
                   context, notify);
}

void StandardSetupServices::refreshPermissions() { services_.permissions.refresh(); }

QCoro::Task<void> StandardSetupServices::loadCatalogue() {
  return services_.modelManager.loadCatalogue();
}

QCoro::Task<void> StandardSetupServices::requestRecordPermission() {
  // Linux asks nobody: whether a capture stream opens is the answer, read afresh.
  services_.permissions.refresh();
  co_return;
}

void StandardSetupServices::openPrivacySettings(std::string_view anchor) {
  services_.permissions.openPrivacySettings(anchor);
}

void StandardSetupServices::promptForAccessibility() {
  services_.hotkeyMonitor.promptForAccessibility();
}

bool StandardSetupServices::requestListenAccess() {
  // Reading global keys needs no grant here, only a desktop that allows it; the monitor's
  // fresh check is the answer.
  services_.hotkeyMonitor.promptForAccessibility();
  return services_.hotkeyMonitor.inputMonitoringGranted();
}

QCoro::Task<void> StandardSetupServices::startModelDownload(std::string internalName) {
  return services_.modelManager.startModelDownload(std::move(internalName));
}

void StandardSetupServices::selectModel(const std::string& internalName) {
  services_.modelManager.selectModel(internalName);
}

void StandardSetupServices::clearDownloadError() { services_.modelManager.clearDownloadError(); }

void StandardSetupServices::setHotkey(const HotKey& hotkey) {
  services_.settings.setHotkey(hotkey);
}

void StandardSetupServices::setSpellingVariant(SpellingVariant variant) {
  services_.textCleanupManager.setSpellingVariant(variant);
}

void StandardSetupServices::setOverlayPosition(OverlayPosition position) {
  services_.settings.setOverlayPosition(position);
}

void StandardSetupServices::setTypeAsYouSpeakEnabled(bool enabled) {
  services_.settings.setTypeAsYouSpeakEnabled(enabled);
}

void StandardSetupServices::markSetupCompleted() {
  services_.defaults.set("hasCompletedSetup", true);
}

}  // namespace sayl
