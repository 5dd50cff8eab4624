#include "app/ui/settings/permissions_page_model.h"

#include <string_view>

#include "app/dictation/permissions_manager.h"
#include "app/text/hotkey_monitor.h"

namespace sayl {

PermissionsPageModel::PermissionsPageModel(QObject* parent) : QObject(parent) {}

QObject* PermissionsPageModel::permissionsObject() const { return permissions_; }

void PermissionsPageModel::setPermissionsObject(QObject* object) {
  auto* permissions = qobject_cast<PermissionsManager*>(object);
  if (permissions == permissions_) return;
  if (permissions_) disconnect(permissions_, nullptr, this, nullptr);
  permissions_ = permissions;
  if (permissions_) {
    connect(permissions_, &PermissionsManager::microphoneChanged, this,
            &PermissionsPageModel::statusChanged);
  }
  emit servicesChanged();
  emit statusChanged();
}

QObject* PermissionsPageModel::monitorObject() const { return monitor_; }

void PermissionsPageModel::setMonitorObject(QObject* object) {
  auto* monitor = qobject_cast<HotkeyMonitor*>(object);
  if (monitor == monitor_) return;
  if (monitor_) disconnect(monitor_, nullptr, this, nullptr);
  monitor_ = monitor;
  if (monitor_) {
    // The monitor's own polling keeps these two current.
    connect(monitor_, &HotkeyMonitor::accessibilityGrantedChanged, this,
            &PermissionsPageModel::statusChanged);
    connect(monitor_, &HotkeyMonitor::inputMonitoringGrantedChanged, this,
            &PermissionsPageModel::statusChanged);
  }
  emit servicesChanged();
  emit statusChanged();
}

bool PermissionsPageModel::microphoneGranted() const {
  return permissions_ && permissions_->microphone() == PermissionsManager::Status::granted;
}

QString PermissionsPageModel::microphoneProblem() const {
  if (!permissions_ || permissions_->microphone() != PermissionsManager::Status::denied) return {};
  if (!permissions_->soundServerReachable()) {
    return QStringLiteral(
        "No sound server: Sayl cannot reach PipeWire or PulseAudio. Start it, then start Sayl "
        "again.");
  }
  return QStringLiteral(
      "No microphone found. Connect one, or check that it is not switched off in your sound "
      "settings.");
}

bool PermissionsPageModel::accessibilityGranted() const {
  return monitor_ && monitor_->accessibilityGranted();
}

bool PermissionsPageModel::inputMonitoringGranted() const {
  return monitor_ && monitor_->inputMonitoringGranted();
}

void PermissionsPageModel::pageShown() {
  if (permissions_) permissions_->refresh();
}

void PermissionsPageModel::showGuidance(std::string_view anchor) {
  if (!permissions_) return;
  permissions_->openPrivacySettings(anchor);
  const QString guidance = QString::fromStdString(permissions_->privacyGuidance());
  if (!guidance.isEmpty()) emit guidanceShown(guidance);
}

void PermissionsPageModel::requestMicrophone() {
  if (!permissions_) return;
  // With no prompt to show, a status not yet known is read once more; advice follows only when
  // that does not settle it.
  if (permissions_->microphone() == PermissionsManager::Status::undetermined) {
    permissions_->refresh();
    if (microphoneGranted()) return;
  }
  showGuidance(PermissionsManager::microphoneAnchor);
}

void PermissionsPageModel::requestAccessibility() {
  if (monitor_) monitor_->promptForAccessibility();
  if (!accessibilityGranted()) showGuidance(PermissionsManager::accessibilityAnchor);
}

void PermissionsPageModel::requestInputMonitoring() {
  // Reading the probes again is the only request there is.
  if (monitor_) monitor_->promptForAccessibility();
  if (!inputMonitoringGranted()) showGuidance(PermissionsManager::inputMonitoringAnchor);
}

}  // namespace sayl
