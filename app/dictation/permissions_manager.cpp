#include "app/dictation/permissions_manager.h"

#include "app/text/hotkey_monitor.h"
#include "platform/desktop/microphone_permission.h"

namespace sayl {
namespace {

using platform::input::InputAccessProblem;

PermissionsManager::Status statusOf(platform::desktop::RecordPermission permission) {
  switch (permission) {
    case platform::desktop::RecordPermission::granted:
      return PermissionsManager::Status::granted;
    case platform::desktop::RecordPermission::denied:
      return PermissionsManager::Status::denied;
    case platform::desktop::RecordPermission::undetermined:
      break;
  }
  return PermissionsManager::Status::undetermined;
}

// What the user does for each kind of device access; said where access is missing and where its
// lack leaves the X11 windows alone.
constexpr const char* uinputRemedy =
    "Load the uinput module (sudo modprobe uinput) and give your user write access to "
    "/dev/uinput, for example with a udev rule that gives it to the \"input\" group, then log "
    "out and back in.";
constexpr const char* inputGroupRemedy =
    "Add your user to the \"input\" group (sudo usermod -aG input $USER), then log out and back "
    "in.";

constexpr const char* soundServerGuidance =
    "Sayl could not reach the sound server (PipeWire or PulseAudio), so it finds no microphone. "
    "Start the sound server (systemctl --user start pipewire-pulse, or pulseaudio --start), "
    "then quit Sayl and start it again.";

std::string lowercaseFirst(std::string text) {
  if (!text.empty() && text.front() >= 'A' && text.front() <= 'Z') text.front() += 'a' - 'A';
  return text;
}

}  // namespace

PermissionsManager::PermissionsManager(
    HotkeyMonitor& hotkeyMonitor, platform::desktop::MicrophonePermission& microphonePermission,
    QObject* parent)
    : QObject(parent), hotkeyMonitor_(hotkeyMonitor), microphonePermission_(microphonePermission) {
  connect(this, &PermissionsManager::microphoneChanged, this,
          &PermissionsManager::allGrantedChanged);
  connect(&hotkeyMonitor_, &HotkeyMonitor::accessibilityGrantedChanged, this,
          &PermissionsManager::allGrantedChanged);
  connect(&hotkeyMonitor_, &HotkeyMonitor::inputMonitoringGrantedChanged, this,
          &PermissionsManager::allGrantedChanged);
}

void PermissionsManager::refresh() {
  const Status status = statusOf(microphonePermission_.recordPermission());
  const bool reachable = microphonePermission_.soundServerReachable();
  if (status == microphone_ && reachable == soundServerReachable_) return;
  microphone_ = status;
  soundServerReachable_ = reachable;
  emit microphoneChanged();
}

bool PermissionsManager::allGranted() const {
  return microphone_ == Status::granted && hotkeyMonitor_.accessibilityGranted() &&
         hotkeyMonitor_.inputMonitoringGranted();
}

void PermissionsManager::openPrivacySettings(std::string_view anchor) {
  std::string guidance;
  if (anchor == microphoneAnchor) {
    guidance = microphoneGuidance();
  } else if (anchor == accessibilityAnchor) {
    guidance = accessibilityGuidance();
  } else if (anchor == inputMonitoringAnchor) {
    guidance = inputMonitoringGuidance();
  } else {
    return;
  }
  privacyGuidance_ = std::move(guidance);
  emit privacyGuidanceChanged();
}

QString PermissionsManager::privacyGuidanceText() const {
  return QString::fromStdString(privacyGuidance_);
}

std::string PermissionsManager::microphoneGuidance() const {
  if (microphone_ == Status::granted) return "Sayl can record from your microphone.";
  // The connection to the sound server is made once, as Sayl starts.
  if (!soundServerReachable_) return soundServerGuidance;
  return "Sayl could not open a microphone. Check that one is connected and not muted in your "
         "sound settings, and that the sound server (PipeWire or PulseAudio) is running. If Sayl "
         "runs in a sandbox such as Flatpak, allow it to use the microphone.";
}

std::string PermissionsManager::accessibilityGuidance() const {
  switch (hotkeyMonitor_.injectProblem()) {
    case InputAccessProblem::none:
      if (hotkeyMonitor_.accessibilityGranted()) {
        return "Sayl can paste and type into other applications.";
      }
      break;
    case InputAccessProblem::missingDisplayExtension:
      return "Sayl cannot send keystrokes to other applications: this X server has no XTEST "
             "extension. Use a session whose X server offers it, then start Sayl again.";
    case InputAccessProblem::uinputNotWritable:
      return std::string(
                 "Sayl cannot send keystrokes to other applications: /dev/uinput is "
                 "missing or not writable for you. ") +
             uinputRemedy;
    case InputAccessProblem::x11WindowsOnly:
      return std::string(
                 "Sayl can paste and type only while a window of an X11 application "
                 "has the focus: this Wayland session gives it neither /dev/uinput nor a "
                 "virtual keyboard, so it sends keys through XWayland. To paste into "
                 "every application, ") +
             lowercaseFirst(uinputRemedy);
    case InputAccessProblem::virtualKeyboardRefused:
      return "Sayl cannot send keystrokes to other applications: the compositor offers a virtual "
             "keyboard but did not give Sayl one. Transcripts stay on the clipboard for you to "
             "paste.";
    case InputAccessProblem::inputDevicesNotReadable:
      break;
  }
  return "Sayl cannot send keystrokes to other applications on this desktop. Transcripts stay "
         "on the clipboard for you to paste.";
}

std::string PermissionsManager::inputMonitoringGuidance() const {
  switch (hotkeyMonitor_.listenProblem()) {
    case InputAccessProblem::none:
      if (hotkeyMonitor_.inputMonitoringGranted()) {
        return "Sayl can see the hotkey in every application.";
      }
      break;
    case InputAccessProblem::missingDisplayExtension:
      return "Sayl cannot see the hotkey in other applications: this X server has no XInput 2 "
             "extension. Use a session whose X server offers it, then start Sayl again.";
    case InputAccessProblem::inputDevicesNotReadable:
      return std::string(
                 "Sayl cannot see the hotkey in other applications: it needs to read "
                 "the keyboard devices in /dev/input. ") +
             inputGroupRemedy;
    case InputAccessProblem::x11WindowsOnly:
      return std::string(
                 "Sayl sees the hotkey only while a window of an X11 application has "
                 "the focus: in this Wayland session, the keys of other windows reach it "
                 "only through the keyboard devices in /dev/input. To use the hotkey in "
                 "every application, ") +
             lowercaseFirst(inputGroupRemedy);
    case InputAccessProblem::uinputNotWritable:
    case InputAccessProblem::virtualKeyboardRefused:
      break;
  }
  return "Sayl cannot see the hotkey in other applications on this desktop.";
}

}  // namespace sayl
