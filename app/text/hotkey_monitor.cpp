#include "app/text/hotkey_monitor.h"

#include <linux/input-event-codes.h>

#include <QCoro/QCoroTask>

#include <utility>

#include "app/settings/settings_manager.h"
#include "app/text/key_event_translation.h"
#include "app/text/keyboard_key_codes.h"
#include "platform/async/sleep.h"
#include "platform/clock/clock.h"
#include "platform/desktop/sleep_wake.h"
#include "platform/error/error.h"
#include "platform/input/synthetic_keyboard.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

using platform::input::InputAccessProblem;
using platform::input::InputEvent;
using platform::input::InputEventType;
using platform::input::Verdict;
using State = HotKeyProcessor::State;

const platform::log::Logger& logger() {
  static const platform::log::Logger instance(std::string(platform::log::kAppSubsystem),
                                              "HotkeyMonitor");
  return instance;
}

// The keys as the settings show them ("Right Alt"), so a log line reads like the hot key the
// user chose.
std::string describe(const Modifiers& modifiers) {
  std::string text = "[";
  for (const Modifier& modifier : modifiers.displayOrder()) {
    if (text.size() > 1) text += ", ";
    if (modifier.side == Modifier::Side::left) text += "Left ";
    if (modifier.side == Modifier::Side::right) text += "Right ";
    text += keyName(modifier.kind);
  }
  return text + "]";
}

}  // namespace

HotkeyMonitor::HotkeyMonitor(SettingsManager& settings, Platform platform, QObject* parent)
    : QObject(parent),
      settings_(settings),
      platform_(platform),
      processor_([&clock = platform.clock] { return clock.now(); }, settings.hotkey()) {
  platform_.source.setHandler([this](const InputEvent& event) { return eventTapCallback(event); });
  connect(&settings_, &SettingsManager::hotkeyChanged, this, &HotkeyMonitor::hotkeyChanged);
}

HotkeyMonitor::~HotkeyMonitor() {
  // The source stays as it is (the process is ending); it must not call into a monitor that
  // is gone.
  platform_.source.setHandler([](const InputEvent&) { return Verdict::pass; });
  if (permissionTask_) permissionTask_->cancel();
}

void HotkeyMonitor::endWaits() {
  if (permissionTask_) permissionTask_->cancel();
}

template <typename T>
void HotkeyMonitor::assign(T& field, T value, void (HotkeyMonitor::*changed)()) {
  if (field == value) return;
  field = std::move(value);
  emit(this->*changed)();
}

void HotkeyMonitor::setIsCapturingHotkey(bool capturing) {
  assign(isCapturingHotkey_, capturing, &HotkeyMonitor::isCapturingHotkeyChanged);
}

std::optional<std::string> HotkeyMonitor::hotkeyUnavailableReason() const {
  return unavailableReason(settings_.hotkey());
}

std::optional<std::string> HotkeyMonitor::unavailableReason(const HotKey& hotkey) const {
  if (!hotkey.modifiers.containsKind(Modifier::Kind::fn)) return std::nullopt;
  const std::string uses = "The hotkey " + hotkey.displayString() + " uses the fn key, which ";
  switch (platform_.source.fnKeyReach()) {
    case platform::input::FnKeyReach::reported:
      return std::nullopt;
    case platform::input::FnKeyReach::noKeyboardReportsIt:
      return uses + "none of the connected keyboards reports. Choose another hotkey.";
    case platform::input::FnKeyReach::withheldByTheXServer:
      return uses + "the X server does not pass on to applications. Choose another hotkey.";
  }
  return std::nullopt;
}

void HotkeyMonitor::startMonitoring() {
  wantsMonitoring_ = true;
  refreshPermissions();
  startEventTap("start");
  startWatchdog();
  observeWake();
  observeHotkeyEnabled();
  if (const auto reason = hotkeyUnavailableReason()) {
    logger().error("Hotkey cannot trigger: %{public}s", *reason);
  }
}

void HotkeyMonitor::resetHotkeyState() {
  switch (processor_.state().kind) {
    case State::Case::pressAndHold:
      processor_.clearDirty();  // the key is still down
      break;
    case State::Case::doubleTapLock:
      processor_.clear();
      break;
    case State::Case::idle:
      return;
  }
  updateGrabs();
}

void HotkeyMonitor::promptForAccessibility() {
  refreshPermissions();
  hasPromptedForAccessibility_ = true;
}

void HotkeyMonitor::refreshPermissions() {
  injectProblem_ = platform_.access.injectProblem();
  listenProblem_ = platform_.access.listenProblem();
  const bool accessibility = injectProblem_ == platform::input::InputAccessProblem::none;
  const bool inputMonitoring = listenProblem_ == platform::input::InputAccessProblem::none;
  if (accessibility != accessibilityGranted_ || inputMonitoring != inputMonitoringGranted_) {
    logger().notice("Permission update: accessibility=%{bool}d, inputMonitoring=%{bool}d",
                    accessibility, inputMonitoring);
  }
  assign(accessibilityGranted_, accessibility, &HotkeyMonitor::accessibilityGrantedChanged);
  assign(inputMonitoringGranted_, inputMonitoring, &HotkeyMonitor::inputMonitoringGrantedChanged);
}

void HotkeyMonitor::startEventTap(std::string_view reason) {
  if (!wantsMonitoring_ || isTapActive_) return;
  const std::string why(reason);
  if (!listens()) {
    logger().error("Cannot start event tap (%{public}s): input monitoring not granted", why);
    return;
  }
  if (listenProblem_ == InputAccessProblem::x11WindowsOnly) {
    logger().notice(
        "The hotkey is seen only while a window of an X11 application has the focus "
        "(%{public}s)",
        why);
  }
  if (injectProblem_ == InputAccessProblem::x11WindowsOnly) {
    logger().notice(
        "Transcripts can be pasted only while a window of an X11 application has the focus "
        "(%{public}s)",
        why);
  } else if (!accessibilityGranted_) {
    logger().notice("Accessibility not granted; transcripts cannot be pasted (%{public}s)", why);
  }
  if (!platform_.source.start()) {
    logger().error("Failed to create event tap (%{public}s)", why);
    return;
  }
  grabs_.reset();
  updateGrabs();
  assign(isTapActive_, true, &HotkeyMonitor::isTapActiveChanged);
  logger().info("Event tap started (%{public}s)", why);
}

void HotkeyMonitor::stopEventTap(std::string_view reason) {
  if (!isTapActive_ && !platform_.source.isActive()) return;
  platform_.source.stop();
  grabs_.reset();
  assign(isTapActive_, false, &HotkeyMonitor::isTapActiveChanged);
  logger().info("Event tap suspended (%{public}s)", std::string(reason));
}

// Only keys grabbed beforehand can be kept from the focused application: the hot key's own key
// while it has one, and Escape while an activation runs. A hot key with fn is not grabbed: fn is
// read beside the display server, which can grab a key under no such modifier, so the grab would
// take the key whenever it is pressed, fn or not.
void HotkeyMonitor::updateGrabs() {
  if (!platform_.source.isActive()) return;
  std::vector<platform::input::KeyGrab> grabs;
  grabs.reserve(2);
  const HotKey& hotkey = processor_.hotkey;
  if (hotkey.key && !hotkey.modifiers.containsKind(Modifier::Kind::fn)) {
    if (const auto code = keyCodeForKeyboardKey(*hotkey.key, platform_.layout)) {
      grabs.push_back({*code, eventFlagsForModifiers(hotkey.modifiers), false});
    }
  }
  if (processor_.state().kind != State::Case::idle) grabs.push_back({KEY_ESC, {}, true});
  if (grabs_ == grabs) return;
  grabs_ = grabs;
  platform_.source.setGrabbedKeys(std::move(grabs));
}

Verdict HotkeyMonitor::eventTapCallback(const InputEvent& event) {
  if (event.type == InputEventType::mouseDown) {
    handleMouseDown();
    return Verdict::pass;
  }
  if (event.type == InputEventType::sourceDisabled) {
    const char* why =
        event.disableReason == platform::input::DisableReason::timeout ? "timeout" : "userInput";
    logger().error("Event tap disabled (%{public}s); re-enabling", why);
    if (platform_.source.isActive()) platform_.source.enable();
    reenabledSinceTick_ = true;
    return Verdict::pass;
  }
  // Our own paste and typing never reach the hot key.
  if (event.isSynthetic) return Verdict::pass;

  trackFnKey(event);
  const KeyEvent keyEvent = keyEventFromInputEvent(event, platform_.layout, isFnPressed_);
  if (isCapturingHotkey_) {
    if (onCaptureEvent) onCaptureEvent(keyEvent);
    return Verdict::pass;
  }
  if (!settings_.hotkeyEnabled()) return Verdict::pass;

  std::optional<KeyboardKey> releasedKey;
  if (event.type == InputEventType::keyUp) {
    releasedKey = keyboardKeyForKeyCode(event.keyCode, platform_.layout);
  }
  const bool swallow = processKeyEvent(keyEvent, releasedKey);
  updateGrabs();
  return swallow ? Verdict::swallow : Verdict::pass;
}

// Only the fn key's own presses and releases say whether it is held: a flag word may carry fn
// for other reasons, and then it must not turn an ordinary key into a hot key.
void HotkeyMonitor::trackFnKey(const InputEvent& event) {
  if (event.type == InputEventType::flagsChanged && event.keyCode == KEY_FN) {
    isFnPressed_ = event.flags.contains(platform::input::ModifierFlag::fn);
  }
}

void HotkeyMonitor::syncProcessorSettings() {
  processor_.hotkey = settings_.hotkey();
  processor_.doubleTapLockEnabled = settings_.doubleTapLockEnabled();
  processor_.minimumKeyTime = settings_.minimumKeyTime();
  processor_.useDoubleTapOnly = settings_.doubleTapLockEnabled() && settings_.useDoubleTapOnly();
}

void HotkeyMonitor::send(DictationEvent event) {
  if (onDictationEvent) onDictationEvent(event);
}

bool HotkeyMonitor::processKeyEvent(const KeyEvent& event, std::optional<KeyboardKey> releasedKey) {
  syncProcessorSettings();
  if (event.key == KeyboardKey::escape && event.modifiers.modifiers.empty() &&
      processor_.state().kind == State::Case::idle) {
    send(DictationEvent::cancel);
    return false;
  }

  const std::optional<DictationEvent> output =
      processor_.process(event.key, event.modifiers, releasedKey);
  const bool hasKey = event.key.has_value();
  if (!output) {
    const HotKey& hotkey = processor_.hotkey;
    // Key repeats of a held hot key and double-tap-only presses stay with us too.
    return hotkey.key && event.key == hotkey.key &&
           hotkey.modifiers.matchesExactly(event.modifiers);
  }
  switch (*output) {
    case DictationEvent::start:
      logger().debug("Output: startRecording");
      maskLoneModifier(hasKey);
      send(*output);
      return hasKey;
    case DictationEvent::restart:
      logger().debug("Output: restartRecording");
      maskLoneModifier(hasKey);
      send(*output);
      return hasKey;
    case DictationEvent::locked:
      logger().debug("Output: lockEngaged");
      send(*output);
      return false;
    case DictationEvent::stop: {
      const std::string key = event.key ? keyDisplayName(*event.key) : "none";
      logger().notice("Hotkey stop: key=%{public}s modifiers=%{public}s", key,
                      describe(event.modifiers));
      send(*output);
      return false;
    }
    case DictationEvent::cancel:
      // Escape ends the activation and goes no further, whatever the hot key.
      logger().debug("Output: cancel");
      send(*output);
      return hasKey;
    case DictationEvent::discard:
      logger().debug("Output: discard");
      send(*output);
      return false;
  }
  return false;
}

// A hot key of modifiers alone is not grabbed, so the focused application sees it go down and,
// at the end of the dictation, up again. With nothing in between, Alt opens its menu bar, which
// would then take the paste: a key that types nothing, posted while the modifier is down, makes
// it a chord.
void HotkeyMonitor::maskLoneModifier(bool hotkeyHasKey) {
  if (hotkeyHasKey || platform_.keyboard == nullptr) return;
  if (!platform_.keyboard->postNeutralKeyTap()) {
    logger().debug("No neutral key could be posted while the hot key's modifiers are held");
  }
}

void HotkeyMonitor::handleMouseDown() {
  syncProcessorSettings();
  if (processor_.handleMouseClick() == DictationEvent::discard) {
    logger().debug("Output: discard (mouse click)");
    send(DictationEvent::discard);
    updateGrabs();
  }
}

void HotkeyMonitor::startWatchdog() {
  if (permissionTask_) return;
  permissionTask_ = platform::async::DetachedTask<void>::start(
      [self = QPointer<HotkeyMonitor>(this),
       &clock = platform_.clock](std::stop_token stop) -> QCoro::Task<void> {
        while (!stop.stop_requested()) {
          try {
            co_await platform::async::sleepFor(clock, watchdogPeriod, stop);
          } catch (const platform::CancellationError&) {
            co_return;
          }
          if (!self) co_return;
          self->watchdogTick();
        }
      });
}

void HotkeyMonitor::watchdogTick() {
  const bool grantedBefore = listens();
  refreshPermissions();
  const bool grantedNow = listens();

  if (!grantedNow) {
    if (grantedBefore) stopEventTap("permissions_revoked");
    return;
  }
  if (!grantedBefore) {
    stopEventTap("permissions_regained");
    startEventTap("permissions_regained");
    return;
  }
  if (!wantsMonitoring_) return;
  if (!isTapActive_) {
    startEventTap("watchdog");
  } else if (!platform_.source.isActive() || stillDisabled()) {
    logger().error("Event tap found disabled; recreating");
    stopEventTap("watchdog_disabled");
    startEventTap("watchdog_disabled");
  }
}

// A source disables itself on its own thread and tells this one with a notice queued behind the
// key events it had already handed on; a main thread held up for longer than a watchdog period
// finds the source disabled before that notice. Recreating the source then would throw away the
// events still queued, a hot key's release among them, and leave the recording running with
// nobody holding the key. So a disabled source is recreated only once its notice came and
// re-enabling it did not hold, or when it is found disabled at two ticks in a row.
bool HotkeyMonitor::stillDisabled() {
  const bool reenabled = std::exchange(reenabledSinceTick_, false);
  if (platform_.source.isEnabled()) {
    foundDisabled_ = false;
    return false;
  }
  const bool recreate = reenabled || foundDisabled_;
  foundDisabled_ = !recreate;
  return recreate;
}

void HotkeyMonitor::observeWake() {
  if (wakeObserver_) return;
  wakeObserver_ = platform_.sleepWake.observeDidWake([self = QPointer<HotkeyMonitor>(this)] {
    if (self) self->handleWake();
  });
}

void HotkeyMonitor::handleWake() {
  if (!wantsMonitoring_) return;
  logger().notice("Woke from sleep; recreating event tap");
  if (processor_.state().kind != State::Case::idle) {
    logger().notice("Resetting hotkey state left active across sleep");
  }
  processor_.clear();
  stopEventTap("wake");
  refreshPermissions();
  startEventTap("wake");
}

void HotkeyMonitor::observeHotkeyEnabled() {
  if (observesHotkeyEnabled_) return;
  observesHotkeyEnabled_ = true;
  // Queued: the change is handled in its own main-thread turn, after the setter returned.
  connect(&settings_, &SettingsManager::hotkeyEnabledChanged, this,
          &HotkeyMonitor::hotkeyEnabledChanged, Qt::QueuedConnection);
}

void HotkeyMonitor::hotkeyEnabledChanged() {
  if (!wantsMonitoring_) return;
  if (settings_.hotkeyEnabled()) {
    // While the hot key was off the processor saw no key go up, so it may still be waiting for
    // all keys to be released and would ignore the next press. An activation still running (the
    // key went off and on again before this turn) is left alone.
    if (processor_.state().kind == State::Case::idle) processor_.startAfresh();
    return;
  }
  if (processor_.state().kind != State::Case::idle) {
    logger().notice("Hotkey disabled during an activation; ending the recording");
    processor_.clearDirty();
    send(DictationEvent::stop);
    updateGrabs();
  }
}

void HotkeyMonitor::hotkeyChanged() {
  syncProcessorSettings();
  updateGrabs();
  if (!wantsMonitoring_) return;
  if (const auto reason = hotkeyUnavailableReason()) {
    logger().error("Hotkey cannot trigger: %{public}s", *reason);
  }
}

}  // namespace sayl
