#pragma once

#include <QObject>

#include <string>
#include <string_view>

namespace platform::desktop {
class MicrophonePermission;
}

namespace sayl {

class HotkeyMonitor;

// The one place the user interface reads whether dictation has what it needs: the microphone,
// "Accessibility" (posting keys into other applications, to paste and type) and "Input
// Monitoring" (reading the keyboard everywhere, for the hot key). The microphone status is kept
// here; the other two come from the hot-key monitor, which checks them for its key source.
// Linux has no settings pane to send the user to, so where one would open, the manager words
// what the user can do instead. Main thread only.
class PermissionsManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(Status microphone READ microphone NOTIFY microphoneChanged)
  Q_PROPERTY(bool soundServerReachable READ soundServerReachable NOTIFY microphoneChanged)
  Q_PROPERTY(bool allGranted READ allGranted NOTIFY allGrantedChanged)
  Q_PROPERTY(QString privacyGuidance READ privacyGuidanceText NOTIFY privacyGuidanceChanged)

 public:
  enum class Status { granted, denied, undetermined };
  Q_ENUM(Status)

  // What the callers name the three permissions by.
  static constexpr std::string_view microphoneAnchor = "Privacy_Microphone";
  static constexpr std::string_view accessibilityAnchor = "Privacy_Accessibility";
  static constexpr std::string_view inputMonitoringAnchor = "Privacy_ListenEvent";

  PermissionsManager(HotkeyMonitor& hotkeyMonitor,
                     platform::desktop::MicrophonePermission& microphonePermission,
                     QObject* parent = nullptr);

  Status microphone() const { return microphone_; }
  // Whether the sound server answered at the last read: without it there is no microphone, and
  // what the user does about it differs.
  bool soundServerReachable() const { return soundServerReachable_; }

  // Reads the microphone permission and the sound server's reach again; observers hear of it
  // only when either changed.
  void refresh();

  // The microphone, Accessibility and Input Monitoring are all granted.
  bool allGranted() const;

  // Shows what the user can do to grant the permission `anchor` names (see privacyGuidance);
  // an anchor that names none shows nothing.
  void openPrivacySettings(std::string_view anchor);

  // The advice last asked for with openPrivacySettings, empty before.
  const std::string& privacyGuidance() const { return privacyGuidance_; }

 signals:
  void microphoneChanged();
  void allGrantedChanged();
  void privacyGuidanceChanged();

 private:
  QString privacyGuidanceText() const;
  std::string microphoneGuidance() const;
  std::string accessibilityGuidance() const;
  std::string inputMonitoringGuidance() const;

  Status microphone_ = Status::undetermined;
  bool soundServerReachable_ = true;
  HotkeyMonitor& hotkeyMonitor_;
  platform::desktop::MicrophonePermission& microphonePermission_;
  std::string privacyGuidance_;
};

}  // namespace sayl
