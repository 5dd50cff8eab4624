#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <string_view>

namespace sayl {

class HotkeyMonitor;
class PermissionsManager;

// The Permissions page: which of the three permissions are granted, and what "Enable…" does
// for each. Linux asks nobody: a request reads the permission again, and when it is still
// missing the page shows the manager's advice on granting it. Main thread.
class PermissionsPageModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(
      QObject* permissions READ permissionsObject WRITE setPermissionsObject NOTIFY servicesChanged)
  Q_PROPERTY(
      QObject* hotkeyMonitor READ monitorObject WRITE setMonitorObject NOTIFY servicesChanged)
  Q_PROPERTY(bool microphoneGranted READ microphoneGranted NOTIFY statusChanged)
  Q_PROPERTY(QString microphoneProblem READ microphoneProblem NOTIFY statusChanged)
  Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY statusChanged)
  Q_PROPERTY(bool inputMonitoringGranted READ inputMonitoringGranted NOTIFY statusChanged)

 public:
  explicit PermissionsPageModel(QObject* parent = nullptr);

  QObject* permissionsObject() const;
  void setPermissionsObject(QObject* permissions);
  QObject* monitorObject() const;
  void setMonitorObject(QObject* monitor);

  bool microphoneGranted() const;
  // Why there is no microphone, where the last read knows: none listed, or no sound server at
  // all; empty otherwise.
  QString microphoneProblem() const;
  bool accessibilityGranted() const;
  bool inputMonitoringGranted() const;

  // Each time the page shows: the microphone is read again.
  Q_INVOKABLE void pageShown();
  Q_INVOKABLE void requestMicrophone();
  Q_INVOKABLE void requestAccessibility();
  Q_INVOKABLE void requestInputMonitoring();

 signals:
  void servicesChanged();
  void statusChanged();
  // The advice for a permission a request could not obtain.
  void guidanceShown(const QString& guidance);

 private:
  void showGuidance(std::string_view anchor);

  QPointer<PermissionsManager> permissions_;
  QPointer<HotkeyMonitor> monitor_;
};

}  // namespace sayl
