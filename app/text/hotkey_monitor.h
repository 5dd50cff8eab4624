#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/hot_key.h"
#include "app/text/dictation_event.h"
#include "app/text/hot_key_processor.h"
#include "platform/async/detached_task.h"
#include "platform/input/input_access.h"
#include "platform/input/key_event_source.h"

namespace platform::clock {
class Clock;
}
namespace platform::desktop {
class SleepWakeNotifier;
class Subscription;
}  // namespace platform::desktop
namespace platform::input {
class KeyboardLayout;
class SyntheticKeyboard;
}  // namespace platform::input

namespace sayl {

class SettingsManager;

// Watches every key and mouse-button press of the desktop, recognises the user's dictation hot
// key with HotKeyProcessor and hands the resulting events to the dictation pipeline. It lets
// every event through except the presses of a hot key that has a key and the Escape that
// cancels an activation; events this process posts itself pass unseen. It keeps the key source
// alive across permission changes, a source the desktop disabled, and sleep.
//
// Linux has no permission prompts: "Accessibility" is whether synthetic input can be posted and
// "Input Monitoring" whether global key events can be read, each granted only where it works in
// every window. Listening needs only the latter, so the source runs whenever events can be read,
// also where that is in X11 windows alone (XWayland, in a Wayland session without access to the
// input devices), and pasting fails on its own (keeping the transcript on the clipboard) where
// keys cannot be posted. Main thread only.
class HotkeyMonitor : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY accessibilityGrantedChanged)
  Q_PROPERTY(
      bool inputMonitoringGranted READ inputMonitoringGranted NOTIFY inputMonitoringGrantedChanged)
  Q_PROPERTY(bool isTapActive READ isTapActive NOTIFY isTapActiveChanged)
  Q_PROPERTY(bool isCapturingHotkey READ isCapturingHotkey WRITE setIsCapturingHotkey NOTIFY
                 isCapturingHotkeyChanged)

 public:
  using DictationEvent = sayl::DictationEvent;

  static constexpr std::chrono::seconds watchdogPeriod{2};

  // The desktop parts the monitor works with; all outlive it.
  struct Platform {
    platform::input::KeyEventSource& source;
    platform::input::KeyboardLayout& layout;
    platform::input::InputAccessProbe& access;
    platform::desktop::SleepWakeNotifier& sleepWake;
    // Continuous: hold times and the watchdog count on through system sleep.
    platform::clock::Clock& clock;
    // Keeps a modifier held alone as the hot key from reaching the focused application as a
    // tap of its own; none leaves the tap as it is.
    platform::input::SyntheticKeyboard* keyboard = nullptr;
  };

  HotkeyMonitor(SettingsManager& settings, Platform platform, QObject* parent = nullptr);
  ~HotkeyMonitor() override;

  // Called once by the dictation pipeline at launch, after it has set onDictationEvent.
  void startMonitoring();
  // The application is ending: the watchdog's wait for its next tick ends while the main
  // thread's queue can still take its resumption, so it unwinds instead of staying suspended
  // after the queue has closed.
  void endWaits();
  // The dictation pipeline abandoned the activation: back to idle, and a key still held gives
  // no further event.
  void resetHotkeyState();
  // The permissions page asks again. There is no system prompt on Linux: this reads the
  // permissions afresh (the page words what the user can do).
  void promptForAccessibility();

  // Called on the main thread for every recognised event, in order; must return promptly.
  std::function<void(DictationEvent)> onDictationEvent;
  // While capturing, every key and modifier event goes here instead of the hot key.
  std::function<void(const KeyEvent&)> onCaptureEvent;

  bool accessibilityGranted() const { return accessibilityGranted_; }
  bool inputMonitoringGranted() const { return inputMonitoringGranted_; }
  bool isTapActive() const { return isTapActive_; }
  bool isCapturingHotkey() const { return isCapturingHotkey_; }
  void setIsCapturingHotkey(bool capturing);
  bool hasPromptedForAccessibility() const { return hasPromptedForAccessibility_; }
  // The fn key is down, as its own presses and releases last said.
  bool isFnPressed() const { return isFnPressed_; }

  // Why synthetic input, or reading global input, is not possible, from the latest check.
  platform::input::InputAccessProblem injectProblem() const { return injectProblem_; }
  platform::input::InputAccessProblem listenProblem() const { return listenProblem_; }

  // Why the hot key in the settings cannot trigger here, for the user to read; none when it can.
  // A hot key that needs fn (recorded where a keyboard reported it, or carried over in the
  // settings) works only while the key source sees the fn key.
  std::optional<std::string> hotkeyUnavailableReason() const;

  const HotKeyProcessor& processor() const { return processor_; }

 signals:
  void accessibilityGrantedChanged();
  void inputMonitoringGrantedChanged();
  void isTapActiveChanged();
  void isCapturingHotkeyChanged();

 private:
  platform::input::Verdict eventTapCallback(const platform::input::InputEvent& event);
  void trackFnKey(const platform::input::InputEvent& event);
  std::optional<std::string> unavailableReason(const HotKey& hotkey) const;
  bool processKeyEvent(const KeyEvent& event, std::optional<KeyboardKey> releasedKey);
  void handleMouseDown();
  void syncProcessorSettings();
  void send(DictationEvent event);
  void maskLoneModifier(bool hotkeyHasKey);

  // Linux has no permission prompt: reading the two probes is all there is.
  void refreshPermissions();
  // Key events can be read, in every window or in X11 windows alone.
  bool listens() const { return platform::input::reachesSomeWindows(listenProblem_); }
  void startEventTap(std::string_view reason);
  void stopEventTap(std::string_view reason);
  void updateGrabs();

  void startWatchdog();
  void watchdogTick();
  bool stillDisabled();
  void observeWake();
  void handleWake();
  void observeHotkeyEnabled();
  void hotkeyEnabledChanged();
  void hotkeyChanged();

  template <typename T>
  void assign(T& field, T value, void (HotkeyMonitor::*changed)());

  bool accessibilityGranted_ = false;
  bool inputMonitoringGranted_ = false;
  bool isTapActive_ = false;
  bool isCapturingHotkey_ = false;
  SettingsManager& settings_;
  Platform platform_;
  HotKeyProcessor processor_;
  bool isFnPressed_ = false;
  bool hasPromptedForAccessibility_ = false;
  std::optional<platform::async::DetachedTask<void>> permissionTask_;
  bool wantsMonitoring_ = false;
  // The source was found disabled at the last watchdog tick; the monitor re-enabled it since.
  bool foundDisabled_ = false;
  bool reenabledSinceTick_ = false;
  std::unique_ptr<platform::desktop::Subscription> wakeObserver_;
  bool observesHotkeyEnabled_ = false;

  platform::input::InputAccessProblem injectProblem_ = platform::input::InputAccessProblem::none;
  platform::input::InputAccessProblem listenProblem_ = platform::input::InputAccessProblem::none;
  std::optional<std::vector<platform::input::KeyGrab>> grabs_;
};

}  // namespace sayl
